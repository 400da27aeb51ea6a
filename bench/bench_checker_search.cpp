// The installation search as the operator meets it: the real search dialog shown in a
// QApplication, the window's message pump, a generated drive of 200,000 entries with a few
// installations; `find` over the same tree in the same run, round after round. Run it on an X
// display with a window manager (bench/run-search-on-x does so on Xvfb with openbox) and
// headless (QT_QPA_PLATFORM=offscreen).
//
// Prints: the walk against find (target at most 3.5), the same without the time spent inside
// the installations' rows, the dialog label's repaints per second (about 60-100 wanted), the
// time from a click on "Megszakítás" to the end of the walk (about 20 ms at most) and, for
// comparison, one walk that hands messages over after every entry.
#include "checker/uIBComponents.h"
#include "checker/uInstallationSearch.h"
#include "checker/uManifestEvaluation.h"
#include "checker/uRegistrationRecord.h"
#include "checker/ufrmprocess.h"
#include "gui/QtDialogs.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "support/uAdvXML.h"
#include "testbed/workstation/uWorkstation.h"
#include "tests/common/TestWorkstation.h"

#include "BenchRounds.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

using platform::TComponentDeleter;
using platform::TStringStream;

namespace {
namespace fs = std::filesystem;

// 20 + 200 + 2,000 folders and 198,000 files; 2 + 4 + 8 folders and 40 files in a smoke run.
const int TopFolders = veltrixbench::Sized(20, 2);
const int SubFolders = veltrixbench::Sized(10, 2);
const int LeafFolders = veltrixbench::Sized(10, 2);
const int FilesPerLeaf = veltrixbench::Sized(99, 5);
const int Installations = veltrixbench::Sized(5, 1);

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
    TSearchedDrive() {
        for (int top = 0; top < TopFolders; ++top)
            for (int sub = 0; sub < SubFolders; ++sub)
                for (int leaf = 0; leaf < LeafFolders; ++leaf)
                    MakeLeaf(top, sub, leaf);
        for (int i = 0; i < Installations; ++i)
            AddInstallation("C:\\T" + std::to_string(i * 4) + "\\Veltrix\\", i);
    }
    fs::path HostRoot() const { return FWorkstation.Drives().DriveFolder('C'); }
    const std::string& ManifestText() const { return FManifest; }
    int64_t Entries() const {
        return TopFolders * SubFolders * LeafFolders * (FilesPerLeaf + 1) +
               TopFolders * (SubFolders + 1);
    }
    void AddInstallation(const std::string& folder, int index) const {
        const testbed::TWorkstation& drives = FWorkstation.Drives();
        drives.WriteClientProgram(folder, {2, 1, 0, static_cast<uint16_t>(100 + index)});
        drives.WriteServerSettings(folder, folder + "VELTRIX.FDB");
        drives.CreateDatabase(folder + "VELTRIX.FDB", {2401});
        drives.WriteRegistration(folder, {"VX-" + std::to_string(index), "Alfa Kft.", "X"});
    }

private:
    void MakeLeaf(int top, int sub, int leaf) const {
        const fs::path folder = HostRoot() / ("T" + std::to_string(top)) /
                                ("S" + std::to_string(sub)) / ("L" + std::to_string(leaf));
        fs::create_directories(folder);
        for (int file = 0; file < FilesPerLeaf; ++file)
            TouchFile(folder / ("f" + std::to_string(file) + ".dat"));
    }

    veltrixtest::TTestWorkstation FWorkstation{"C"};
    std::string FManifest = Manifest;
};

TSearchedDrive& Drive() {
    static TSearchedDrive drive;
    return drive;
}

using veltrixbench::SecondsSince;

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
    return SecondsSince(start);
}

// Counts the paints of a widget.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// One search of the drive with the real dialog shown, as the window's check runs it; the
// dialog is released afterwards as the check releases it.
struct TWalk {
    double Seconds = 0;
    double RowSeconds = 0;
    size_t Rows = 0;
    int LabelPaints = 0;
    double CancelMs = -1; // from the click to the walk's end, when a click was made
};

// Rows that cost nothing: what the walk between rows does with a click.
class TFreeRows : public checker::IInstallationInspector {
public:
    std::string ClientVersionText(const std::string&) override { return "?"; }
    std::string DatabaseName(const std::string&) override { return {}; }
    void CheckInstallation(const std::string&, const std::string&,
                           checker::TSubItems& SubItems) override {
        for (int i = 0; i < 3; ++i)
            SubItems.Add("");
    }
    void ReadRegistration(const std::string&, checker::TSubItems&) override {}
};

TWalk WalkTheDrive(platform::TMessagePacer pacer, std::chrono::milliseconds clickAfter = {},
                   bool realRows = true) {
    TRows list;
    TRealInspector realInspector;
    TFreeRows freeRows;
    checker::IInstallationInspector& inspector =
        realRows ? static_cast<checker::IInstallationInspector&>(realInspector) : freeRows;
    auto* dialog = new Tfrmfindfile;
    TPaintCounter paints(dialog->Label1);
    checker::TInstallationSearch search(list, inspector, *dialog, std::move(pacer));
    // The operator's click comes from outside the walk, as a queued event; the walk sees it at
    // its next hand-over of messages.
    std::chrono::steady_clock::time_point clicked{};
    std::thread operatorHand;
    if (clickAfter.count() > 0)
        operatorHand = std::thread([&] {
            std::this_thread::sleep_for(clickAfter);
            clicked = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(dialog->Button1, "click", Qt::QueuedConnection);
        });
    const auto start = std::chrono::steady_clock::now();
    search.DriveWalk({"C:\\"});
    TWalk walk;
    const auto end = std::chrono::steady_clock::now();
    walk.Seconds = std::chrono::duration<double>(end - start).count();
    if (operatorHand.joinable()) {
        operatorHand.join();
        if (dialog->Cancelled())
            walk.CancelMs = std::chrono::duration<double, std::milli>(end - clicked).count();
    }
    walk.RowSeconds = realRows ? realInspector.RowSeconds() : 0;
    walk.Rows = list.Rows.size();
    walk.LabelPaints = paints.Paints;
    dialog->hide();
    dialog->deleteLater();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return walk;
}

// Label repaints per second of walking, that is without the rows, during whose building no
// message is handled.
std::vector<double> RepaintRates;
// Milliseconds from a click on "Megszakítás" to the end of the walk.
std::vector<double> CancelDelays;

// Each round runs find, then the search with the window's pacing.
void BM_DriveWalkInTheWindow(benchmark::State& state) {
    TWalk walk;
    for (auto _ : state) {
        const double find = SecondsOfFind();
        walk = WalkTheDrive(platform::TMessagePacer());
        state.SetIterationTime(walk.Seconds);
        veltrixbench::Comparisons().Add("search in the window / find", 3.5, walk.Seconds, find);
        veltrixbench::Comparisons().Add("search without its rows / find", 3.5,
                                        walk.Seconds - walk.RowSeconds, find);
        RepaintRates.push_back(walk.LabelPaints / (walk.Seconds - walk.RowSeconds));
    }
    state.counters["RowMs"] = 1000 * walk.RowSeconds / static_cast<double>(walk.Rows);
    state.counters["Rows"] = static_cast<double>(walk.Rows);
    state.counters["Entries"] = static_cast<double>(Drive().Entries());
}

// A click on "Megszakítás" while the search walks: the time until the walk has returned. No
// message is handled while a row is built, so the rows here cost nothing: a click during a
// real row waits for the row (see RowMs).
void BM_CancelDuringTheWalk(benchmark::State& state) {
    for (auto _ : state) {
        // At different moments of the walk, all before its end (about 100 ms on this tree).
        const int moment = 5 + 9 * static_cast<int>(CancelDelays.size() % 8);
        const auto clickAfter = std::chrono::milliseconds(veltrixbench::Sized(moment, 5));
        const TWalk walk = WalkTheDrive(platform::TMessagePacer(), clickAfter, false);
        state.SetIterationTime(walk.Seconds);
        if (walk.CancelMs < 0) {
            // The small tree of a smoke run may be searched before the click comes.
            if (veltrixbench::SmokeRun())
                continue;
            state.SkipWithError("the walk ended before the click");
            return;
        }
        CancelDelays.push_back(walk.CancelMs);
    }
}

// The same search handing messages over after every entry: what the pacing saves.
void BM_DriveWalkUnpaced(benchmark::State& state) {
    for (auto _ : state) {
        const double find = SecondsOfFind();
        const TWalk walk =
            WalkTheDrive(platform::TMessagePacer(std::chrono::steady_clock::duration::zero()));
        state.SetIterationTime(walk.Seconds);
        state.counters["WalkToFind"] = walk.Seconds / find;
        state.counters["LabelRepaintsPerSecond"] =
            walk.LabelPaints / (walk.Seconds - walk.RowSeconds);
    }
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

BENCHMARK(BM_DriveWalkInTheWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(veltrixbench::Sized(5, 1));
BENCHMARK(BM_CancelDuringTheWalk)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(veltrixbench::Sized(8, 1));
BENCHMARK(BM_DriveWalkUnpaced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InstallationRow)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(veltrixbench::Sized(0.5, 0.01));

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InstallGuiPlatform(argv[0]);
    return veltrixbench::RunBenchmarks(
        argc, argv, [] { Drive(); },
        [] {
            const auto rates = veltrixbench::SpreadOf(RepaintRates);
            veltrixbench::PrintSpread("search dialog label repaints while walking", RepaintRates,
                                      "per second", "about 60 to 100",
                                      rates.Median >= 50 && rates.Median <= 120);
            veltrixbench::PrintSpread("cancel: click to the end of the walk", CancelDelays, "ms",
                                      "about 20 ms at most",
                                      veltrixbench::SpreadOf(CancelDelays).Max <= 25);
        });
}
