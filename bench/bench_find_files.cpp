// Lists a generated tree of 200,000 entries through FindFirst/FindNext, the way the installation
// search walks a drive (Windows paths, CP1250 names, hidden and system entries filtered out),
// and runs `find` over the same tree in the same run, round after round. Prints the ratio of the
// two times (target: at most 1.3).
#include "platform/Files.h"
#include "platform/Settings.h"
#include "tests/common/TestWorkstation.h"

#include "BenchRounds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 20;
const int kEntries = veltrixbench::Sized(200000, 2000);

std::unique_ptr<veltrixtest::TTestWorkstation> gWorkstation;
// The host folder of drive C:, which holds the tree.
fs::path gRoot;

// 20 folders of 20 folders each, the files spread over the 400 leaves: plain names, names with
// Hungarian letters (UTF-8 on disk, CP1250 in the listing) and a few hidden ones.
void BuildTree() {
    gWorkstation = std::make_unique<veltrixtest::TTestWorkstation>("C");
    gRoot = gWorkstation->Host("C:\\");
    const int folders = kTopFolders + kTopFolders * kSubFolders;
    const int files = kEntries - folders;
    int made = 0;
    for (int t = 0; t < kTopFolders; ++t) {
        for (int s = 0; s < kSubFolders; ++s) {
            const fs::path leaf =
                gRoot / ("top" + std::to_string(t)) / ("Mappa \xC5\x91" + std::to_string(s));
            fs::create_directories(leaf);
            const int leafIndex = t * kSubFolders + s;
            const int count = files / (kTopFolders * kSubFolders) +
                              (leafIndex < files % (kTopFolders * kSubFolders) ? 1 : 0);
            for (int f = 0; f < count; ++f, ++made) {
                std::string name = f % 3 == 0    ? "f\xC3\xA1jl_" + std::to_string(f) + ".tar"
                                   : f % 20 == 1 ? ".rejtett" + std::to_string(f)
                                                 : "doc" + std::to_string(f) + ".txt";
                const int fd = ::open((leaf / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }
}

// The walk of the installation search: folders and files, nothing hidden, system or volume.
long Walk(const std::string& folder) {
    constexpr unsigned listed =
        platform::faAnyFile & ~(platform::faHidden | platform::faSysFile | platform::faVolumeID);
    long entries = 0;
    platform::TSearchRec rec;
    for (int r = platform::FindFirst(folder + "*.*", listed, rec); r == 0;
         r = platform::FindNext(rec)) {
        ++entries;
        if ((rec.Attr & platform::faDirectory) != 0 && rec.Name != "." && rec.Name != "..")
            entries += Walk(folder + rec.Name + "\\");
    }
    platform::FindClose(rec);
    return entries;
}

// Runs `find` over the tree, its output thrown away.
double SecondsOfFind() {
    const std::string root = gRoot.string();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("find"), const_cast<char*>(root.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int failed = ::posix_spawnp(&pid, "find", &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || ::waitpid(pid, &status, 0) != pid || status != 0)
        return 0;
    return veltrixbench::SecondsSince(start);
}

// Each round walks the tree and runs find over it, one after the other.
void BM_FindFirstFindNextAgainstFind(benchmark::State& state) {
    long entries = 0;
    for (auto _ : state) {
        const double ours = veltrixbench::TimeSeconds([&] { entries = Walk("C:\\"); });
        const double find = SecondsOfFind();
        if (find <= 0) {
            state.SkipWithError("find cannot be run");
            return;
        }
        state.SetIterationTime(ours);
        veltrixbench::Comparisons().Add("FindFirst/FindNext walk / find", 1.3, ours, find);
    }
    state.counters["entries"] = static_cast<double>(entries);
}

BENCHMARK(BM_FindFirstFindNextAgainstFind)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(veltrixbench::Sized(7, 1));

} // namespace

int main(int argc, char** argv) {
    return veltrixbench::RunBenchmarks(argc, argv, BuildTree, [] {
        // The settings go before the platform's own state does at exit.
        gWorkstation.reset();
    });
}
