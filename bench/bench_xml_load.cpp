// Loading generated documents of the suite's XML dialect: a manifest-like file of about 10 MB,
// one node with n children of distinct values (an ID list), and one value of many text lines.
//
// Before the timings it prints the three figures the tree is held to, each as min/median/max
// over a few rounds with its target and whether the median meets it:
// - the heap that the tree of the 10 MB manifest-like file takes, as a multiple of the file's
//   size (target: at most 8);
// - how much longer loading one node with n distinct ID children takes per doubling of n, from
//   100,000 to 400,000 children (target: at most 2.3);
// - how much longer freeing a tree of depth d takes per doubling of d, from 50,000 to 200,000
//   levels (linear: about 2; target: at most 2.3).
// VELTRIX_BENCH_SMOKE=1 makes it a smoke run: small documents, one round, figures that mean
// nothing.
#include "support/uAdvXML.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using platform::TMemoryStream;

namespace {

bool SmokeRun() {
    const char* value = std::getenv("VELTRIX_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

template <class T> T Sized(T full, T smoke) {
    return SmokeRun() ? smoke : full;
}

// Update entries with version limits, id lists, messages and folders, CR LF line ends.
std::string ManifestDocument(size_t targetBytes) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n"
                      "<!-- Veltrix friss\xEDt\xE9si lista -->\r\n<VeltrixCheck>\r\n"
                      "  <Msg>Friss\xEDt\xE9s el\xE9rhet\xF5.\\nK\xF6sz\xF6nj\xFCk!</Msg>\r\n";
    for (int entry = 0; doc.size() < targetBytes; ++entry) {
        const std::string version =
            "2.1." + std::to_string(entry / 100) + "." + std::to_string(entry % 100);
        doc += "  <Verzio>" + version +
               "\r\n    <MinBuild>2.1.0.108</MinBuild>\r\n"
               "    <Linkin>\r\n";
        for (int id = 0; id < 8; ++id)
            doc += "      <ID>" + std::to_string(entry * 10 + id) + " #(modul)</ID>\r\n";
        doc += "    </Linkin>\r\n    <Msg>\xDAj konfigur\xE1"
               "ci\xF3 " +
               version + "</Msg>\r\n    <url>http://update.example/" + version +
               "/</url>\r\n"
               "    <Dir>vnp\\" +
               version + "</Dir>\r\n  </Verzio>\r\n";
    }
    return doc + "</VeltrixCheck>\r\n";
}

// One Linkin node with `count` ID children of distinct values, in shuffled order.
std::string IdListDocument(size_t count) {
    std::vector<size_t> ids(count);
    for (size_t i = 0; i < count; ++i)
        ids[i] = 100000 + i;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(20140403));
    std::string doc = "<Linkin>\n";
    for (size_t id : ids)
        doc += "<ID>" + std::to_string(id) + "</ID>\n";
    return doc + "</Linkin>\n";
}

// One element whose value is made of `count` text lines.
std::string LongTextDocument(size_t count) {
    std::string doc = "<r>\n<Msg>first\n";
    for (size_t i = 0; i < count; ++i)
        doc += "line " + std::to_string(i) + " of the notes\n";
    return doc + "</Msg>\n</r>\n";
}

// One tag line with `count` distinct attributes.
std::string AttributesDocument(size_t count) {
    std::string doc = "<r";
    for (size_t i = 0; i < count; ++i)
        doc += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return doc + ">\n</r>\n";
}

// One 1 MB value in the middle of `count` short sibling values, inserted on both sides of it.
std::string LongKeyDocument(size_t count) {
    std::string doc = "<r>\n<a>m" + std::string(1 << 20, 'q') + "</a>\n";
    for (size_t i = 0; i < count / 2; ++i)
        doc += "<a>l" + std::to_string(i) + "</a>\n<a>n" + std::to_string(i) + "</a>\n";
    return doc + "</r>\n";
}

void LoadRepeatedly(benchmark::State& state, const std::string& doc) {
    TMemoryStream stream;
    stream.Memory() = doc;
    // One untimed load first: the first touch of fresh heap pages costs more than the parse on
    // some virtual machines, and a tree's memory is reused by the next one.
    TAdvXMLPtr(new TAdvXML(nullptr))->LoadFromStream(stream);
    for (auto _ : state) {
        TAdvXMLPtr root(new TAdvXML(nullptr));
        stream.SetPosition(0);
        root->LoadFromStream(stream);
        benchmark::DoNotOptimize(root->GetChildren().size());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

const size_t kManifestBytes = Sized<size_t>(10 << 20, 64 << 10);

void BM_LoadManifest10MB(benchmark::State& state) {
    static const std::string doc = ManifestDocument(kManifestBytes);
    LoadRepeatedly(state, doc);
}
BENCHMARK(BM_LoadManifest10MB)->Unit(benchmark::kMillisecond);

void BM_LoadIdList(benchmark::State& state) {
    const std::string doc = IdListDocument(static_cast<size_t>(state.range(0)));
    LoadRepeatedly(state, doc);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadIdList)
    ->Arg(Sized<int64_t>(10000, 100))
    ->Arg(Sized<int64_t>(20000, 200))
    ->Arg(Sized<int64_t>(100000, 1000))
    ->Arg(Sized<int64_t>(200000, 2000))
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_LoadLongText(benchmark::State& state) {
    const std::string doc = LongTextDocument(static_cast<size_t>(state.range(0)));
    LoadRepeatedly(state, doc);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadLongText)
    ->Arg(Sized<int64_t>(50000, 500))
    ->Arg(Sized<int64_t>(100000, 1000))
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_LoadManyAttributes(benchmark::State& state) {
    const std::string doc = AttributesDocument(static_cast<size_t>(state.range(0)));
    LoadRepeatedly(state, doc);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadManyAttributes)
    ->Arg(Sized<int64_t>(10000, 100))
    ->Arg(Sized<int64_t>(20000, 200))
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_LoadLongKeyAmidSiblings(benchmark::State& state) {
    const std::string doc = LongKeyDocument(static_cast<size_t>(state.range(0)));
    LoadRepeatedly(state, doc);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadLongKeyAmidSiblings)
    ->Arg(Sized<int64_t>(10000, 100))
    ->Arg(Sized<int64_t>(20000, 200))
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// ---- the figures with targets ---------------------------------------------------------------

TAdvXMLPtr Loaded(const std::string& doc) {
    TMemoryStream stream;
    stream.Memory() = doc;
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->LoadFromStream(stream);
    return root;
}

// The processor time of this thread that the work takes: on a shared machine the wall time also
// counts the other processes that ran meanwhile.
template <class F> double Seconds(F&& work) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) +
           static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// The same growth for the standard ordered set of the library: n random 64-bit keys inserted,
// each beside an allocation of a node's size, so that the keys lie as scattered as the entries.
double SetInsertSeconds(size_t n) {
    std::mt19937_64 random(20140403);
    std::vector<std::unique_ptr<char[]>> scattered;
    scattered.reserve(n);
    std::set<uint64_t> keys;
    const double seconds = Seconds([&] {
        for (size_t i = 0; i < n; ++i) {
            keys.insert(random());
            scattered.emplace_back(new char[120]);
        }
    });
    return seconds;
}

// The heap the tree of a document takes, over the document's size.
double TreeHeapPerDocumentByte(const std::string& doc) {
    TMemoryStream stream;
    stream.Memory() = doc;
    TAdvXMLPtr root(new TAdvXML(nullptr));
    const size_t before = mallinfo2().uordblks;
    root->LoadFromStream(stream);
    const size_t after = mallinfo2().uordblks;
    return static_cast<double>(after - before) / static_cast<double>(doc.size());
}

std::string NestedDocument(size_t depth) {
    std::string doc;
    for (size_t i = 0; i < depth; ++i)
        doc += "<a>" + std::to_string(i) + "\n";
    return doc;
}

struct TFigure {
    const char* What;
    double Target;
    std::vector<double> Values;

    void Print() const {
        std::vector<double> v = Values;
        std::sort(v.begin(), v.end());
        const double median =
            v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        std::printf("%s: %.2f / %.2f / %.2f (min/median/max of %zu)", What, v.front(), median,
                    v.back(), v.size());
        if (Target > 0)
            std::printf(", target at most %.2f: %s", Target, median <= Target ? "met" : "not met");
        std::printf("%s\n", SmokeRun() ? " (smoke run, not a measurement)" : "");
    }
};

void PrintFigures() {
    // Freed heap stays mapped, so that the larger loads do not pay the kernel for fresh pages
    // that the smaller ones found mapped already.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const int rounds = Sized(7, 1);
    TFigure memory{"tree heap / file size of a 10 MB manifest", 8.0, {}};
    TFigure idList{"ID list load time per doubling of n, 100k to 400k", 2.3, {}};
    TFigure setInsert{"for comparison, std::set insertion per doubling of n, 100k to 400k", 0, {}};
    TFigure deepFree{"deep tree free time per doubling of depth, 50k to 200k", 2.3, {}};
    const std::string manifest = ManifestDocument(kManifestBytes);
    const std::vector<size_t> idCounts = {Sized<size_t>(100000, 1000), Sized<size_t>(200000, 2000),
                                          Sized<size_t>(400000, 4000)};
    const std::vector<size_t> depths = {Sized<size_t>(50000, 500), Sized<size_t>(100000, 1000),
                                        Sized<size_t>(200000, 2000)};
    std::vector<std::string> idDocs;
    std::vector<std::string> deepDocs;
    for (size_t n : idCounts)
        idDocs.push_back(IdListDocument(n));
    for (size_t d : depths)
        deepDocs.push_back(NestedDocument(d));
    for (int round = 0; round < rounds; ++round) {
        memory.Values.push_back(TreeHeapPerDocumentByte(manifest));
        std::vector<double> load;
        for (const std::string& doc : idDocs) {
            TMemoryStream stream;
            stream.Memory() = doc;
            TAdvXMLPtr root(new TAdvXML(nullptr));
            load.push_back(Seconds([&] { root->LoadFromStream(stream); }));
        }
        std::vector<double> set;
        for (size_t n : idCounts)
            set.push_back(SetInsertSeconds(n));
        std::vector<double> free;
        for (const std::string& doc : deepDocs) {
            TAdvXMLPtr root = Loaded(doc);
            free.push_back(Seconds([&] { root.reset(); }));
        }
        for (size_t i = 1; i < load.size(); ++i) {
            idList.Values.push_back(load[i] / load[i - 1]);
            setInsert.Values.push_back(set[i] / set[i - 1]);
            deepFree.Values.push_back(free[i] / free[i - 1]);
        }
    }
    memory.Print();
    idList.Print();
    setInsert.Print();
    deepFree.Print();
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PrintFigures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
