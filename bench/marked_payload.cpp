// Deciphers and unpacks a 64 MiB member, compressed and stored, and runs `bzip2 -dc` of the same
// bzip2 body in turns with the compressed member. Prints their ratio in wall and CPU time (target:
// at most 1.15) and the peak memory of each unpacking against the content size (target: about 3).
#include "support/uEncipheredMember.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ProgramLikeContent.h"

#include "BenchRounds.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using platform::TStringStream;

// Passed to posix_spawnp so that the bzip2 child runs with this process's environment.
extern char** environ;

namespace {

// Shared by the generated content, the bytes-processed figures and the denominator of the
// peak-memory multiple, so all three describe the same unpacked size.
const size_t kContentSize = veltrixbench::Sized<size_t>(64u << 20, 256u << 10);
const std::string kPassphrase = "vermil";

// Built once: the content, its bzip2 body, the two enciphered members made from them, and the body
// written to a host file for the bzip2 child; the destructor deletes that file.
struct TInputs {
    std::string CompressedMember;
    std::string StoredMember;
    std::filesystem::path BodyFile;

    TInputs() {
        const std::string content = veltrixtest::ProgramLikeContent(kContentSize, 12345);
        const std::string body = testbed::CompressBZip2(content);
        // The compressed member enciphers the bzip2 body with the three bytes "BZ2" appended,
        // while RunBzip2 reads the body file without them.
        CompressedMember = CipherMemberBytes(body + "BZ2", kPassphrase);
        StoredMember = CipherMemberBytes(testbed::MakeStoredPayload(content), kPassphrase);
        // The process id in the name keeps two runs at once on the same machine from sharing or
        // deleting each other's body file.
        BodyFile = std::filesystem::temp_directory_path() /
                   ("bench-marked-payload-" + std::to_string(::getpid()) + ".bz2");
        testbed::WriteHostFile(BodyFile, body);
    }
    ~TInputs() { std::filesystem::remove(BodyFile); }
};

// A function-local static, so the inputs are built on the first call, which main makes before the
// peak measurements.
TInputs& Inputs() {
    static TInputs inputs;
    return inputs;
}

void UnpackMember(benchmark::State& state, const std::string& memberBytes) {
    TStringStream member(memberBytes);
    for (auto _ : state) {
        auto content = ReadEncipheredMember(member, kPassphrase);
        benchmark::DoNotOptimize(content->Memory().data());
    }
    // Counts the unpacked content size per iteration rather than the member's size, so the
    // reported throughput is comparable between the compressed and the stored member.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentSize));
}

void BM_CompressedMember(benchmark::State& state) {
    UnpackMember(state, Inputs().CompressedMember);
}
void BM_StoredMember(benchmark::State& state) {
    UnpackMember(state, Inputs().StoredMember);
}

// Running totals across rounds; the comparison benchmark takes per-round differences from them.
struct TRunTimes {
    double Real = 0; // seconds
    double Cpu = 0;  // seconds
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}
double Seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return Seconds(t);
}

// One `bzip2 -dc` of the body into /dev/null, with the child's own CPU time.
bool RunBzip2(TRunTimes& times) {
    const std::string body = Inputs().BodyFile.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("bzip2"), const_cast<char*>("-dc"),
                    const_cast<char*>(body.c_str()), nullptr};
    // The clock starts before the spawn, so process start-up and exit count toward bzip2's wall
    // time.
    const double start = Now(CLOCK_MONOTONIC);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, "bzip2", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // On any failure nothing is added to the totals, and the caller skips the benchmark.
    if (failed != 0 || wait4(child, &status, 0, &usage) != child || status != 0)
        return false;
    times.Real += Now(CLOCK_MONOTONIC) - start;
    // Taken from wait4's resource usage, so only the child's user and system time is counted.
    times.Cpu += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return true;
}

void RunMember(TRunTimes& times) {
    TStringStream member(Inputs().CompressedMember);
    const double start = Now(CLOCK_MONOTONIC);
    // Process-wide CPU time, so any threads the unpacking uses are counted too.
    const double cpuStart = Now(CLOCK_PROCESS_CPUTIME_ID);
    auto content = ReadEncipheredMember(member, kPassphrase);
    benchmark::DoNotOptimize(content->Memory().data());
    // Freeing the content is done inside the timed span.
    content.reset();
    times.Real += Now(CLOCK_MONOTONIC) - start;
    times.Cpu += Now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
}

// The member and bzip2 -dc in turns, so that a change in the machine's load meets both alike.
void BM_CompressedMemberAgainstBzip2(benchmark::State& state) {
    TRunTimes member;
    TRunTimes bzip2;
    for (auto _ : state) {
        // Snapshots for per-round figures: if member.Real goes from 2.0 to 2.4 during this round,
        // the round records 0.4 seconds.
        const TRunTimes memberBefore = member;
        const TRunTimes bzip2Before = bzip2;
        RunMember(member);
        if (!RunBzip2(bzip2)) {
            state.SkipWithError("bzip2 -dc did not run");
            return;
        }
        veltrixbench::Comparisons().Add("compressed member / bzip2 -dc (wall time)", 1.15,
                                        member.Real - memberBefore.Real,
                                        bzip2.Real - bzip2Before.Real);
        veltrixbench::Comparisons().Add("compressed member / bzip2 -dc (CPU time)", 1.15,
                                        member.Cpu - memberBefore.Cpu, bzip2.Cpu - bzip2Before.Cpu);
    }
    // Ratios of the totals over all completed rounds.
    state.counters["ratio_real"] = member.Real / bzip2.Real;
    state.counters["ratio_cpu"] = member.Cpu / bzip2.Cpu;
}

BENCHMARK(BM_CompressedMember)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(veltrixbench::Sized(3.0, 0.01));
BENCHMARK(BM_StoredMember)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(veltrixbench::Sized(2.0, 0.01));
BENCHMARK(BM_CompressedMemberAgainstBzip2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(veltrixbench::Sized(5, 1));

// Kernel figures of this process in KiB (VmRSS, VmHWM).
long StatusKiB(const std::string& field) {
    // Matches a line such as "VmHWM:  123456 kB"; std::stol skips the spaces after the colon and
    // stops before "kB". Returns -1 when the field is absent.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Peak resident memory while one member is unpacked, with the enciphered member it starts from,
// as a multiple of the content size.
double PeakOverContent(const std::string& memberBytes) {
    TStringStream member(memberBytes);
    // Returns freed heap to the kernel first, so the starting resident size excludes memory from
    // earlier work.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak at the current size
    const long before = StatusKiB("VmRSS");
    {
        auto content = ReadEncipheredMember(member, kPassphrase);
        benchmark::DoNotOptimize(content->Memory().data());
    }
    const long peak = StatusKiB("VmHWM");
    // Reports -1 when either figure could not be read or the peak lies below the start.
    if (before < 0 || peak < before)
        return -1;
    // The enciphered member was already resident before the read, so its size is added back. For
    // example, 100,000 KiB before and 300,000 KiB at peak give 204,800,000 bytes plus the member,
    // which over 64 MiB is about 3.05 plus the member's share.
    const double bytes = static_cast<double>(peak - before) * 1024 + memberBytes.size();
    return bytes / kContentSize;
}

class TRatioReporter : public veltrixbench::TReporter {
public:
    // Keeps each run's counters by name, a later run overwriting an earlier one of the same name,
    // then lets the base reporter report as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            for (const auto& [name, counter] : run.counters)
                FCounters[name] = counter.value;
        TReporter::ReportRuns(runs);
    }
    double Counter(const std::string& name) const {
        const auto found = FCounters.find(name);
        // An unknown counter reads as 0.
        return found == FCounters.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> FCounters;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Builds the inputs before either peak is measured, so their construction does not inflate the
    // first figure.
    Inputs();
    const double compressedPeak = PeakOverContent(Inputs().CompressedMember);
    const double storedPeak = PeakOverContent(Inputs().StoredMember);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    veltrixbench::Comparisons().Print();
    std::printf("peak memory / content size: compressed %.2f, stored %.2f (target about 3)\n",
                compressedPeak, storedPeak);
    benchmark::Shutdown();
    // The exit status follows the reporter's Failed() result.
    return reporter.Failed() ? 1 : 0;
}
