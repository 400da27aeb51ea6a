// A Qt program that watches for the stop signals ends by SIGTERM or SIGINT at each stage where
// its window thread can be: waiting in the main loop, inside a modal box's loop, and in a loop
// that hands the waiting messages over; the work it must do first runs before it ends. In child
// processes of their own, each with its own application object.
#include "gui/StopSignalWatch.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TemporaryFolder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace veltrixtest;
using namespace std::chrono_literals;

// Only a child that does not end reaches it.
constexpr auto EndBound = 20s;

enum class TStage { MainLoop, ModalLoop, HandingMessagesOver };

// Says ready from inside the stage, then waits there; the watch writes "closed" before the end.
int WaitInStage(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "stage";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const TStopSignalWatch watch([file = args[1]] { std::ofstream(file) << "closed"; });
    const auto stage = static_cast<TStage>(std::stoi(args[2]));
    QTimer::singleShot(0, [&] {
        std::ofstream(args[0]) << "ready";
        if (stage == TStage::ModalLoop) {
            QEventLoop modal;
            modal.exec();
        } else if (stage == TStage::HandingMessagesOver) {
            for (;;)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    });
    QTimer::singleShot(60s, &application, &QCoreApplication::quit);
    return application.exec();
}

// Its last work takes a second signal half-way, then writes "finished".
int SecondSignalInLastWork(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "second";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const TStopSignalWatch watch([file = args[1]] {
        std::raise(SIGTERM);
        std::ofstream(file) << "finished";
    });
    QTimer::singleShot(0, [&] { std::ofstream(args[0]) << "ready"; });
    QTimer::singleShot(60s, &application, &QCoreApplication::quit);
    return application.exec();
}

const int kChild = RunChildIfAsked({{"stage", WaitInStage}, {"second", SecondSignalInLastWork}});

struct TStopCase {
    const char* Name;
    TStage Stage;
    int Signal;
};

class StopSignalWatch : public ::testing::TestWithParam<TStopCase> {};

TEST_P(StopSignalWatch, EndsTheProgramByTheSignalAfterItsLastWork) {
    const TStopCase& c = GetParam();
    const TTemporaryFolder folder("stopwatch");
    TChildProcess child("stage", {folder.File("ready").string(), folder.File("closed").string(),
                                  std::to_string(static_cast<int>(c.Stage))});
    ASSERT_TRUE(WaitForFile(folder.File("ready")));
    child.Signal(c.Signal);
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(c.Signal));
    std::ifstream closed(folder.File("closed"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(closed), {}), "closed")
        << "the program ended without its last work";
}

// An operator who will not wait for the last work ends the program at once with another signal.
TEST(StopSignalWatchSecondSignal, EndsTheProgramAtOnceDuringTheLastWork) {
    const TTemporaryFolder folder("stopwatch");
    TChildProcess child("second",
                        {folder.File("ready").string(), folder.File("finished").string()});
    ASSERT_TRUE(WaitForFile(folder.File("ready")));
    child.Signal(SIGINT);
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(SIGTERM));
    EXPECT_FALSE(std::filesystem::exists(folder.File("finished")));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, StopSignalWatch,
    ::testing::Values(TStopCase{"MainLoopTerm", TStage::MainLoop, SIGTERM},
                      TStopCase{"MainLoopInt", TStage::MainLoop, SIGINT},
                      TStopCase{"ModalLoopTerm", TStage::ModalLoop, SIGTERM},
                      TStopCase{"ModalLoopInt", TStage::ModalLoop, SIGINT},
                      TStopCase{"HandingMessagesOverTerm", TStage::HandingMessagesOver, SIGTERM},
                      TStopCase{"HandingMessagesOverInt", TStage::HandingMessagesOver, SIGINT}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
