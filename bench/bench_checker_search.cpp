// The installation search over a generated drive of 200,000 entries with a few installations,
// window messages processed after every entry as the window does, against `find` over the same
// tree in the same run; and the time one installation row costs: version read, manifest
// evaluation with its database look-up, registration record.
//
// Counters of BM_DriveWalk: WalkToFind (the whole walk against find, target at most 1.5),
// WalkWithoutRowsToFind (the same without the time spent inside the installations' rows),
// RowMs (per installation row), Rows, Entries. BM_DriveWalkWithoutMessages shows what the
// message processing itself costs.
#include "checker/uIBComponents.h"
#include "checker/uInstallationSearch.h"
#include "checker/uManifestEvaluation.h"
#include "checker/uRegistrationRecord.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "support/uAdvXML.h"
#include "testbed/workstation/uWorkstation.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so";
}

namespace {
namespace fs = std::filesystem;

constexpr int TopFolders = 20;
constexpr int SubFolders = 10;
constexpr int LeafFolders = 10;
constexpr int FilesPerLeaf = 99; // 20 + 200 + 2,000 folders and 198,000 files
constexpr int Installations = 5;

const char* const Manifest = "<VeltrixCheck>\r\n"
                             "<Verzio>2.1\r\n<MinBuild>2.1</MinBuild>\r\n</Verzio>\r\n"
                             "<Verzio>2024.2\r\n<Linkin>\r\n<ID>2401</ID>\r\n</Linkin>\r\n"
                             "<url>http://update.example/2024.2/</url>\r\n</Verzio>\r\n"
                             "</VeltrixCheck>\r\n";

void TouchFile(const fs::path& path) {
    const int handle = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (handle < 0)
        throw std::runtime_error("cannot create " + path.string());
    ::close(handle);
}

// The generated drive, made once for the whole run and removed at its end.
class TSearchedDrive {
public:
    TSearchedDrive() : FWorkstation(MakeRoot(), "C") {
        ::setenv("VELTRIX_CONFIG", FWorkstation.WriteSettingsFile().c_str(), 1);
        platform::ReloadSettings();
        for (int top = 0; top < TopFolders; ++top)
            for (int sub = 0; sub < SubFolders; ++sub)
                for (int leaf = 0; leaf < LeafFolders; ++leaf)
                    MakeLeaf(top, sub, leaf);
        for (int i = 0; i < Installations; ++i)
            AddInstallation("C:\\T" + std::to_string(i * 4) + "\\Veltrix\\", i);
    }
    ~TSearchedDrive() {
        std::error_code ignored;
        fs::remove_all(FWorkstation.Root(), ignored);
    }

    fs::path HostRoot() const { return FWorkstation.DriveFolder('C'); }
    const std::string& ManifestText() const { return FManifest; }
    int64_t Entries() const {
        return TopFolders * SubFolders * LeafFolders * (FilesPerLeaf + 1) +
               TopFolders * (SubFolders + 1);
    }
    void AddInstallation(const std::string& folder, int index) const {
        FWorkstation.WriteClientProgram(folder, {2, 1, 0, static_cast<uint16_t>(100 + index)});
        FWorkstation.WriteServerSettings(folder, folder + "VELTRIX.FDB");
        FWorkstation.CreateDatabase(folder + "VELTRIX.FDB", {2401});
        FWorkstation.WriteRegistration(folder, {"VX-" + std::to_string(index), "Alfa Kft.", "X"});
    }

private:
    static fs::path MakeRoot() {
        std::string pattern = fs::temp_directory_path() / "veltrix-search-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make the benchmark folder");
        return pattern;
    }
    void MakeLeaf(int top, int sub, int leaf) const {
        const fs::path folder = HostRoot() / ("T" + std::to_string(top)) /
                                ("S" + std::to_string(sub)) / ("L" + std::to_string(leaf));
        fs::create_directories(folder);
        for (int file = 0; file < FilesPerLeaf; ++file)
            TouchFile(folder / ("f" + std::to_string(file) + ".dat"));
    }

    testbed::TWorkstation FWorkstation;
    std::string FManifest = Manifest;
};

TSearchedDrive& Drive() {
    static TSearchedDrive drive;
    return drive;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds the time of its scope to a total.
class TStopwatch {
public:
    explicit TStopwatch(double& total) : FTotal(total) {}
    ~TStopwatch() { FTotal += SecondsSince(FStart); }
    TStopwatch(const TStopwatch&) = delete;
    TStopwatch& operator=(const TStopwatch&) = delete;

private:
    double& FTotal;
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

class TNoDialog : public checker::ISearchDialog {
public:
    void SetLabel(const std::string&) override {}
    void ShowModeless() override {}
    bool Cancelled() const override { return false; }
};

class TRows : public checker::IInstallationList {
public:
    checker::TInstallationRow& AddRow() override { return Rows.emplace_back(); }
    void RowDone(checker::TInstallationRow&) override {}
    std::deque<checker::TInstallationRow> Rows;
};

// The window's evaluation and registration reader, on the window's kind of components.
class TRealInspector : public checker::IInstallationInspector {
public:
    TRealInspector()
        : FDatabase(platform::Setting("DatabaseClientLibrary")), FTransaction(FDatabase),
          FQuery(FDatabase, FTransaction), FEvaluation(FDatabase, FQuery),
          FRegistration(platform::Setting("PackagePassphrase")) {
        FDatabase.Params() = {"user_name=" + platform::Setting("DatabaseUser"),
                              "password=" + platform::Setting("DatabasePassword"),
                              "lc_ctype=WIN1250"};
        FDatabase.SetDefaultTransaction(&FTransaction);
        TStringStream manifest(Drive().ManifestText());
        FManifest->LoadFromStream(manifest);
        FEvaluation.SetManifest(FManifest.get());
    }
    std::string ClientVersionText(const std::string& clientProgram) override {
        const TStopwatch watch(FRowSeconds);
        return IInstallationInspector::ClientVersionText(clientProgram);
    }
    std::string DatabaseName(const std::string& serverSettings) override {
        const TStopwatch watch(FRowSeconds);
        return IInstallationInspector::DatabaseName(serverSettings);
    }
    void CheckInstallation(const std::string& DatabaseName, const std::string& ClientVersion,
                           checker::TSubItems& SubItems) override {
        const TStopwatch watch(FRowSeconds);
        FEvaluation.CheckInstallation(DatabaseName, ClientVersion, SubItems);
    }
    void ReadRegistration(const std::string& ArchivePath, checker::TSubItems& SubItems) override {
        const TStopwatch watch(FRowSeconds);
        FRegistration.ReadRegistration(ArchivePath, SubItems);
    }
    int64_t Queries() const { return FDatabase.QueryCount(); }
    // Time spent building rows: reading versions, settings, databases and records.
    double RowSeconds() const { return FRowSeconds; }

private:
    checker::TIBDatabase FDatabase;
    checker::TIBTransaction FTransaction;
    checker::TIBQuery FQuery;
    checker::TManifestEvaluation FEvaluation;
    checker::TRegistrationReader FRegistration;
    std::unique_ptr<TAdvXML, TComponentDeleter> FManifest{new TAdvXML(nullptr)};
    double FRowSeconds = 0;
};

double SecondsOfFind() {
    const std::string command = "find '" + Drive().HostRoot().string() + "' > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("find failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FindOverTheTree(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = SecondsOfFind();
        state.SetIterationTime(seconds);
    }
    state.counters["Entries"] = static_cast<double>(Drive().Entries());
}

// The window's pump: every entry of a listing hands the waiting messages to Qt.
void ProcessWindowMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WalkTheDrive(benchmark::State& state, bool processMessages) {
    platform::SetMessagePump(processMessages ? ProcessWindowMessages : std::function<void()>());
    double walked = 0;
    double found = 0;
    double inRows = 0;
    size_t rows = 0;
    for (auto _ : state) {
        found += SecondsOfFind();
        TNoDialog dialog;
        TRows list;
        TRealInspector inspector;
        checker::TInstallationSearch search(list, inspector, dialog);
        const auto start = std::chrono::steady_clock::now();
        search.DriveWalk({"C:\\"});
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        walked += seconds;
        inRows += inspector.RowSeconds();
        rows = list.Rows.size();
    }
    platform::SetMessagePump(ProcessWindowMessages);
    state.counters["WalkToFind"] = walked / found;
    state.counters["WalkWithoutRowsToFind"] = (walked - inRows) / found;
    state.counters["RowMs"] = 1000 * inRows / static_cast<double>(rows * state.iterations());
    state.counters["Entries"] = static_cast<double>(Drive().Entries());
    state.counters["Rows"] = static_cast<double>(rows);
}

void BM_DriveWalk(benchmark::State& state) {
    WalkTheDrive(state, true);
}
void BM_DriveWalkWithoutMessages(benchmark::State& state) {
    WalkTheDrive(state, false);
}

// One installation folder: what the search spends on a row beyond listing the folder.
void BM_InstallationRow(benchmark::State& state) {
    Drive();
    TNoDialog dialog;
    TRows list;
    TRealInspector inspector;
    checker::TInstallationSearch search(list, inspector, dialog);
    for (auto _ : state)
        search.ScanFolder("C:\\T0\\Veltrix\\");
    state.counters["QueriesPerRow"] =
        benchmark::Counter(static_cast<double>(inspector.Queries()) / state.iterations());
    state.SetLabel(list.Rows.front().SubItems.Strings(checker::siConfigVersion));
}

BENCHMARK(BM_FindOverTheTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DriveWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DriveWalkWithoutMessages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_InstallationRow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    platform::SetMessagePump(ProcessWindowMessages);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
