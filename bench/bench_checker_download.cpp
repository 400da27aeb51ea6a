// The package download's transfer: a 256 MiB package from the loopback server into a package
// folder through the checker's HTTP client and file sink, against `curl -o` of the same address
// in the same run. Each download also reports the peak resident memory it reached, for a small
// and a large package, to show that it does not grow with the package.
#include "checker/uHttpClient.h"
#include "platform/Settings.h"
#include "tests/common/DriveSettings.h"
#include "tests/common/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int64_t MiB = 1024 * 1024;

// A folder for the packages, reached as drive C: through the bench's own settings file.
struct TBenchFolder {
    TBenchFolder() {
        std::string pattern =
            (fs::temp_directory_path() / "veltrix-bench-download-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        Host = pattern;
        Drives = std::make_unique<veltrixtest::TDriveSettings>(Host + "/veltrix.ini", "C=" + Host);
    }
    ~TBenchFolder() {
        Drives.reset();
        std::error_code ignored;
        fs::remove_all(Host, ignored);
    }
    std::string Host;
    std::unique_ptr<veltrixtest::TDriveSettings> Drives;
};

TBenchFolder& Folder() {
    static TBenchFolder folder;
    return folder;
}

LoopbackHttpServer& Server() {
    static LoopbackHttpServer server(LoopbackHttpServer::Limits{10000, std::chrono::seconds(3600)});
    static bool answered = [] {
        for (const int64_t size : {16 * MiB, 256 * MiB})
            server.Answer("/" + std::to_string(size / MiB) + ".vnp",
                          GeneratedResponse("200 OK", static_cast<uint64_t>(size)));
        return true;
    }();
    (void)answered;
    return server;
}

std::string PackageAddress(int64_t mib) {
    return Server().BaseAddress() + std::to_string(mib) + ".vnp";
}

// The peak resident set since the last reset, in MiB (VmHWM), and its reset.
void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_CheckerDownload(benchmark::State& state) {
    const int64_t mib = state.range(0);
    const std::string address = PackageAddress(mib);
    Folder();
    THttpClient client;
    double peak = 0;
    for (auto _ : state) {
        ResetPeakResident();
        TFileBodySink package("C:\\" + std::to_string(mib) + ".vnp");
        if (!RequestSucceeded(client.Get(address, package))) {
            state.SkipWithError("the download failed");
            return;
        }
        package.Commit();
        peak = std::max(peak, PeakResidentMiB());
    }
    state.SetBytesProcessed(state.iterations() * mib * MiB);
    state.counters["peak_rss_MiB"] = peak;
}

void BM_CurlCommand(benchmark::State& state) {
    const int64_t mib = state.range(0);
    const std::string command = "curl --silent --show-error --fail -o '" + Folder().Host +
                                "/curl.vnp' '" + PackageAddress(mib) + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed (is it installed?)");
            return;
        }
    state.SetBytesProcessed(state.iterations() * mib * MiB);
}

BENCHMARK(BM_CheckerDownload)
    ->Arg(16)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_CurlCommand)->Arg(256)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Prints the runs as usual, then the checker's time for the large package against curl's.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred)
                FTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double ours = TimeOf("BM_CheckerDownload/256");
        const double curl = TimeOf("BM_CurlCommand/256");
        if (ours > 0 && curl > 0)
            std::printf("checker download / curl -o (256 MiB): %.3f (target 1.1 or less)\n",
                        ours / curl);
    }

private:
    double TimeOf(const std::string& prefix) const {
        for (const auto& [name, time] : FTimes)
            if (name.rfind(prefix, 0) == 0)
                return time;
        return 0;
    }

    std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
