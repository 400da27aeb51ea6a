// The package download's transfer: a 256 MiB package from the loopback server into a package
// folder through the checker's HTTP client and file sink, against `curl -o` of the same address
// in the same run. Each download also reports the peak resident memory it reached, for a small
// and a large package, to show that it does not grow with the package.
#include "checker/uHttpClient.h"
#include "platform/Settings.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/TestWorkstation.h"

#include "BenchRounds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

using veltrixtest::GeneratedResponse;
using veltrixtest::LoopbackHttpServer;

namespace {

using checker::RequestSucceeded;
using checker::TFileBodySink;
using checker::THttpClient;

constexpr int64_t MiB = 1024 * 1024;

// The packages go to drive C: of a workstation of the bench's own.
veltrixtest::TTestWorkstation& Workstation() {
    static veltrixtest::TTestWorkstation workstation("C");
    return workstation;
}

// The small package shows the memory of a download that is not large; the large one is timed
// against curl.
const int64_t SmallMiB = veltrixbench::Sized<int64_t>(16, 1);
const int64_t LargeMiB = veltrixbench::Sized<int64_t>(256, 2);

LoopbackHttpServer& Server() {
    static LoopbackHttpServer server(LoopbackHttpServer::Limits{10000, std::chrono::seconds(3600)});
    static bool answered = [] {
        for (const int64_t mib : {SmallMiB, LargeMiB})
            server.Answer("/" + std::to_string(mib) + ".vnp",
                          GeneratedResponse("200 OK", static_cast<uint64_t>(mib * MiB)));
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

// One download through the checker's client into C:\; false when it failed.
bool Download(THttpClient& client, int64_t mib) {
    TFileBodySink package("C:\\" + std::to_string(mib) + ".vnp");
    if (!RequestSucceeded(client.Get(PackageAddress(mib), package)))
        return false;
    package.Commit();
    return true;
}

bool CurlDownload(int64_t mib) {
    const std::string command = "curl --silent --show-error --fail -o '" +
                                Workstation().Host("C:\\curl.vnp").string() + "' '" +
                                PackageAddress(mib) + "'";
    return std::system(command.c_str()) == 0;
}

// Each round downloads the package with the checker's client and with curl, one after the other.
void BM_CheckerDownloadAgainstCurl(benchmark::State& state) {
    const int64_t mib = state.range(0);
    Workstation();
    THttpClient client;
    double peak = 0;
    for (auto _ : state) {
        ResetPeakResident();
        bool done = false;
        const double ours = veltrixbench::TimeSeconds([&] { done = Download(client, mib); });
        peak = std::max(peak, PeakResidentMiB());
        if (!done) {
            state.SkipWithError("the download failed");
            return;
        }
        state.SetIterationTime(ours);
        if (mib != LargeMiB)
            continue;
        bool curlDone = false;
        const double curl = veltrixbench::TimeSeconds([&] { curlDone = CurlDownload(mib); });
        if (!curlDone) {
            state.SkipWithError("curl failed (is it installed?)");
            return;
        }
        veltrixbench::Comparisons().Add(
            "checker download / curl -o (" + std::to_string(mib) + " MiB)", 1.1, ours, curl);
    }
    state.SetBytesProcessed(state.iterations() * mib * MiB);
    state.counters["peak_rss_MiB"] = peak;
}

BENCHMARK(BM_CheckerDownloadAgainstCurl)
    ->Arg(SmallMiB)
    ->Arg(LargeMiB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(veltrixbench::Sized(5, 1));

} // namespace

int main(int argc, char** argv) {
    return veltrixbench::RunBenchmarks(argc, argv);
}
