// The installer's bulk jobs against the standard tools, in the same run: unpacking a 256 MiB
// container and one of 16,000 members of 1 KiB against `tar -xf`, and replacing a 64 MiB client
// program from a compressed member against `bzip2 -dc` of the same bzip2 body into a file.
// Prints the ratios (targets: at most 1.2, 3 and 1.2). Works in a drive-mapped folder of its own
// under the temporary folder.
#include "installer/uClientReplace.h"
#include "installer/uContainer.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ProgramLikeContent.h"
#include "tests/common/TestWorkstation.h"

#include "BenchRounds.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// 8 x 32 MiB = 256 MiB in the large container; 16,000 x 1 KiB in the one of many members.
const size_t kContainerMembers = 8;
const size_t kMemberSize = veltrixbench::Sized<size_t>(32u << 20, 64u << 10);
const size_t kManyMembers = veltrixbench::Sized<size_t>(16000, 200);
constexpr size_t kSmallMemberSize = 1024;
const size_t kClientSize = veltrixbench::Sized<size_t>(64u << 20, 256u << 10);
const std::string kPassphrase = "vermil";

std::string ManyMemberName(size_t k) {
    return "Csomag_" + std::to_string(100000 + k) + ".tar";
}

// The benchmark's workstation with drive C: only; the containers and the bzip2 body lie beside
// the drive's folder.
struct TWorkspace {
    veltrixtest::TTestWorkstation Workstation{"C"};
    const fs::path Root = Workstation.Root();
    TWorkspace() {
        for (const char* folder : {"C:\\vnp", "C:\\tar", "C:\\large", "C:\\many", "C:\\manytar"})
            Workstation.MakeFolder(folder);

        std::vector<testbed::TPackageMember> members;
        for (size_t k = 0; k < kContainerMembers; ++k)
            members.push_back(
                testbed::RawMember("package" + std::to_string(k) + ".tar",
                                   veltrixtest::ProgramLikeContent(kMemberSize, 7 + k)));
        testbed::WriteTar(Root / "container.vnp", members, kPassphrase);
        std::vector<testbed::TPackageMember> many;
        for (size_t k = 0; k < kManyMembers; ++k)
            many.push_back(testbed::RawMember(
                ManyMemberName(k), veltrixtest::ProgramLikeContent(kSmallMemberSize, k)));
        testbed::WriteTar(Root / "many.vnp", many, kPassphrase);

        const std::string client = veltrixtest::ProgramLikeContent(kClientSize, 12345);
        const std::string body = testbed::CompressBZip2(client);
        testbed::WriteHostFile(Root / "client.bz2", body);
        testbed::WriteTar(Workstation.Host("C:\\vnp\\2_2_0_0EXEUPD.tar"),
                          {testbed::CompressedMember("Veltrixcli.exe", client)}, kPassphrase);
        Workstation.WriteFile("C:\\veltrixcli.exe", "old client");
    }
};

std::unique_ptr<TWorkspace> gWorkspace;

TWorkspace& Workspace() {
    return *gWorkspace;
}

bool RunTool(std::vector<std::string> argv, const fs::path& output, const fs::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    std::vector<char*> pointers;
    for (auto& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t child = 0;
    const int failed =
        posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return failed == 0 && waitpid(child, &status, 0) == child && status == 0;
}

// Empties a folder but for `keep`.
void RemoveAllBut(const fs::path& folder, const std::string& keep) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != keep)
            fs::remove(entry.path());
}

// Each round unpacks the container with the installer and with `tar -xf` into folders of their
// own, emptied again (untimed) before the next round.
void UnpackAgainstTar(benchmark::State& state, const std::string& container,
                      const std::string& ours, const std::string& theirs,
                      const std::string& comparison, double target) {
    const fs::path oursFolder = Workspace().Workstation.Host("C:\\" + ours);
    const fs::path tarFolder = Workspace().Workstation.Host("C:\\" + theirs);
    const fs::path source = Workspace().Root / container;
    fs::copy_file(source, oursFolder / container, fs::copy_options::overwrite_existing);
    for (auto _ : state) {
        const double unpack = veltrixbench::TimeSeconds(
            [&] { installer::UnpackContainer("C:\\" + ours + "\\", container); });
        bool ran = false;
        const double tar = veltrixbench::TimeSeconds([&] {
            ran = RunTool({"tar", "-xf", source.string()}, {}, tarFolder);
        });
        if (!ran) {
            state.SkipWithError("tar -xf did not run");
            break;
        }
        state.SetIterationTime(unpack);
        veltrixbench::Comparisons().Add(comparison, target, unpack, tar);
        RemoveAllBut(oursFolder, container);
        RemoveAllBut(tarFolder, "");
    }
    fs::remove(oursFolder / container);
}

void BM_UnpackLargeContainer(benchmark::State& state) {
    UnpackAgainstTar(state, "container.vnp", "large", "tar",
                     "container unpack / tar -xf (8 large members)", 1.2);
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * kContainerMembers * kMemberSize));
}

void BM_UnpackManyMembers(benchmark::State& state) {
    UnpackAgainstTar(
        state, "many.vnp", "many", "manytar",
        "container unpack / tar -xf (" + std::to_string(kManyMembers) + " members of 1 KiB)", 3.0);
    state.counters["members"] = static_cast<double>(kManyMembers);
}

// Each round replaces the client from its package, then decompresses the same bzip2 body with
// `bzip2 -dc` into a file.
void BM_ReplaceClientAgainstBzip2(benchmark::State& state) {
    const fs::path root = Workspace().Root;
    platform::SetCurrentDirectory("C:\\vnp\\");
    for (auto _ : state) {
        const double replace = veltrixbench::TimeSeconds([] {
            installer::ReplaceClientFromPackage("2_2_0_0EXEUPD.tar", "C:\\veltrixcli.exe",
                                                kPassphrase);
        });
        bool ran = false;
        const double bzip2 = veltrixbench::TimeSeconds([&] {
            ran = RunTool({"bzip2", "-dc", (root / "client.bz2").string()},
                          Workspace().Workstation.Host("C:\\bzip2.out"), root);
        });
        if (!ran) {
            state.SkipWithError("bzip2 -dc did not run");
            break;
        }
        state.SetIterationTime(replace);
        veltrixbench::Comparisons().Add("client replacement / bzip2 -dc", 1.2, replace, bzip2);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClientSize));
}

BENCHMARK(BM_UnpackLargeContainer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(veltrixbench::Sized(5, 1));
BENCHMARK(BM_UnpackManyMembers)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(veltrixbench::Sized(5, 1));
BENCHMARK(BM_ReplaceClientAgainstBzip2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(veltrixbench::Sized(5, 1));

} // namespace

int main(int argc, char** argv) {
    return veltrixbench::RunBenchmarks(
        argc, argv, [] { gWorkspace = std::make_unique<TWorkspace>(); },
        // The workspace and its settings go before the platform's own state does at exit.
        [] { gWorkspace.reset(); });
}
