// Loading generated documents of the suite's XML dialect: a manifest-like file of about 10 MB,
// one node with n children of distinct values (an ID list), and one value of many text lines.
#include "support/uAdvXML.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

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

void BM_LoadManifest10MB(benchmark::State& state) {
    static const std::string doc = ManifestDocument(10 << 20);
    LoadRepeatedly(state, doc);
}
BENCHMARK(BM_LoadManifest10MB)->Unit(benchmark::kMillisecond);

void BM_LoadIdList(benchmark::State& state) {
    const std::string doc = IdListDocument(static_cast<size_t>(state.range(0)));
    LoadRepeatedly(state, doc);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadIdList)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_LoadLongText(benchmark::State& state) {
    const std::string doc = LongTextDocument(static_cast<size_t>(state.range(0)));
    LoadRepeatedly(state, doc);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadLongText)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LoadManyAttributes(benchmark::State& state) {
    const std::string doc = AttributesDocument(static_cast<size_t>(state.range(0)));
    LoadRepeatedly(state, doc);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadManyAttributes)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_LoadLongKeyAmidSiblings(benchmark::State& state) {
    const std::string doc = LongKeyDocument(static_cast<size_t>(state.range(0)));
    LoadRepeatedly(state, doc);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadLongKeyAmidSiblings)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
