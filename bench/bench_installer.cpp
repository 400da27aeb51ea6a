// The installer's two bulk jobs against the standard tools, in the same run: unpacking a 256 MiB
// container against `tar -xf`, and replacing a 64 MiB client program from a compressed member
// against `bzip2 -dc` of the same bzip2 body into a file. Prints both ratios (targets: at most
// 1.2 each). Works in a drive-mapped folder of its own under the temporary folder.
#include "installer/uClientReplace.h"
#include "installer/uContainer.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/DriveSettings.h"
#include "tests/common/ProgramLikeContent.h"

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

constexpr size_t kContainerMembers = 8;
constexpr size_t kMemberSize = 32u << 20; // 8 x 32 MiB = 256 MiB
constexpr size_t kClientSize = 64u << 20;
const std::string kPassphrase = "vermil";

// Drive C: of the benchmark: its own temporary folder, named through a settings file.
struct TWorkspace {
    fs::path Root;
    std::unique_ptr<veltrixtest::TDriveSettings> Drives;
    TWorkspace() {
        std::string pattern = (fs::temp_directory_path() / "bench-installer-XXXXXX").string();
        Root = ::mkdtemp(pattern.data());
        fs::create_directories(Root / "c" / "vnp");
        fs::create_directories(Root / "c" / "tar");
        Drives = std::make_unique<veltrixtest::TDriveSettings>(Root / "veltrix.ini",
                                                               "C=" + (Root / "c").string());

        std::vector<testbed::TPackageMember> members;
        for (size_t k = 0; k < kContainerMembers; ++k)
            members.push_back(
                testbed::RawMember("package" + std::to_string(k) + ".tar",
                                   veltrixtest::ProgramLikeContent(kMemberSize, 7 + k)));
        testbed::WriteTar(Root / "container.vnp", members, kPassphrase);

        const std::string client = veltrixtest::ProgramLikeContent(kClientSize, 12345);
        const std::string body = testbed::CompressBZip2(client);
        testbed::WriteHostFile(Root / "client.bz2", body);
        testbed::WriteTar(Root / "c" / "vnp" / "2_2_0_0EXEUPD.tar",
                          {testbed::CompressedMember("Veltrixcli.exe", client)}, kPassphrase);
        testbed::WriteHostFile(Root / "c" / "veltrixcli.exe", "old client");
    }
    ~TWorkspace() {
        Drives.reset();
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
};

TWorkspace& Workspace() {
    static TWorkspace workspace;
    return workspace;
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

void RemoveMembers(const fs::path& folder) {
    for (size_t k = 0; k < kContainerMembers; ++k)
        fs::remove(folder / ("package" + std::to_string(k) + ".tar"));
}

void BM_UnpackContainer(benchmark::State& state) {
    const fs::path vnp = Workspace().Root / "c" / "vnp";
    fs::copy_file(Workspace().Root / "container.vnp", vnp / "container.vnp",
                  fs::copy_options::overwrite_existing);
    for (auto _ : state) {
        UnpackContainer("C:\\vnp\\", "container.vnp");
        state.PauseTiming();
        RemoveMembers(vnp);
        state.ResumeTiming();
    }
    fs::remove(vnp / "container.vnp");
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * kContainerMembers * kMemberSize));
}

void BM_TarExtract(benchmark::State& state) {
    const fs::path folder = Workspace().Root / "c" / "tar";
    const std::string container = (Workspace().Root / "container.vnp").string();
    for (auto _ : state) {
        if (!RunTool({"tar", "-xf", container}, {}, folder)) {
            state.SkipWithError("tar -xf did not run");
            break;
        }
        state.PauseTiming();
        RemoveMembers(folder);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * kContainerMembers * kMemberSize));
}

void BM_ReplaceClient(benchmark::State& state) {
    platform::SetCurrentDirectory("C:\\vnp\\");
    for (auto _ : state)
        ReplaceClientFromPackage("2_2_0_0EXEUPD.tar", "C:\\veltrixcli.exe", kPassphrase);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClientSize));
}

void BM_Bzip2Dc(benchmark::State& state) {
    const fs::path root = Workspace().Root;
    for (auto _ : state) {
        if (!RunTool({"bzip2", "-dc", (root / "client.bz2").string()}, root / "c" / "bzip2.out",
                     root)) {
            state.SkipWithError("bzip2 -dc did not run");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClientSize));
}

BENCHMARK(BM_UnpackContainer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ReplaceClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Bzip2Dc)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            FRealTime[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& prefix) const {
        for (const auto& [name, time] : FRealTime)
            if (name.rfind(prefix, 0) == 0)
                return time;
        return 0;
    }

private:
    std::map<std::string, double> FRealTime;
};

void PrintRatio(const TRatioReporter& reporter, const char* ours, const char* tool,
                const char* label) {
    const double a = reporter.Time(ours);
    const double b = reporter.Time(tool);
    if (a > 0 && b > 0)
        std::printf("%s: %.3f (target at most 1.2)\n", label, a / b);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Workspace();
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_UnpackContainer", "BM_TarExtract", "container unpack / tar -xf");
    PrintRatio(reporter, "BM_ReplaceClient", "BM_Bzip2Dc", "client replacement / bzip2 -dc");
    benchmark::Shutdown();
    return 0;
}
