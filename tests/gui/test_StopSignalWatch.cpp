// A Qt program that watches for the stop signals ends by SIGTERM or SIGINT at each stage where
// its window thread can be: waiting in the main loop, inside a modal box's loop, and in a loop
// that hands the waiting messages over; a signal that comes during a step that handles no
// messages takes effect once that step has finished. Once the watch has gone, in the program's
// teardown, a signal still ends it. In child processes of their own, each with its own
// application object.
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

// Says ready from inside a step that handles no messages, waits there for the release, writes
// "finished" and then waits in the stage.
int WaitInStage(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "stage";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const TStopSignalWatch watch;
    const auto stage = static_cast<TStage>(std::stoi(args[3]));
    QTimer::singleShot(0, [&] {
        std::ofstream(args[0]) << "ready";
        WaitForRelease(args[1]);
        std::ofstream(args[2]) << "finished";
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

enum class TTeardown { BeforeTheWatchGoes, AfterTheWatchWent };

// Its main loop ends at once; the signal comes from the program itself after that, while the
// watch still lives or once it has gone. 0 when the program lived on.
int SignalInTeardown(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "teardown";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const int signal = std::stoi(args[0]);
    const auto when = static_cast<TTeardown>(std::stoi(args[1]));
    {
        const TStopSignalWatch watch;
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
        application.exec();
        if (when == TTeardown::BeforeTheWatchGoes)
            std::raise(signal);
    }
    if (when == TTeardown::AfterTheWatchWent)
        std::raise(signal);
    return 0;
}

const int kChild = RunChildIfAsked({{"stage", WaitInStage}, {"teardown", SignalInTeardown}});

struct TStopCase {
    const char* Name;
    TStage Stage;
    int Signal;
};

class StopSignalWatch : public ::testing::TestWithParam<TStopCase> {};

TEST_P(StopSignalWatch, EndsTheProgramByTheSignalOnceTheStepHasFinished) {
    const TStopCase& c = GetParam();
    const TTemporaryFolder folder("stopwatch");
    TChildProcess child("stage", {folder.File("ready").string(), folder.File("release").string(),
                                  folder.File("finished").string(),
                                  std::to_string(static_cast<int>(c.Stage))});
    ASSERT_TRUE(WaitForFile(folder.File("ready")));
    child.Signal(c.Signal);
    std::ofstream(folder.File("release")) << "go";
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(c.Signal))
        << "0: the program lived on in its stage";
    EXPECT_TRUE(std::filesystem::exists(folder.File("finished")))
        << "the signal cut the step short";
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

struct TTeardownCase {
    const char* Name;
    TTeardown When;
    int Signal;
};

class StopSignalWatchTeardown : public ::testing::TestWithParam<TTeardownCase> {};

// No message is handled any more: a signal that the watch's handler took after the main loop
// ends the program when the watch goes, and one after that takes its default action.
TEST_P(StopSignalWatchTeardown, SignalEndsTheProgram) {
    const TTeardownCase& c = GetParam();
    TChildProcess child("teardown",
                        {std::to_string(c.Signal), std::to_string(static_cast<int>(c.When))});
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(c.Signal)) << "0: the signal was swallowed";
}

INSTANTIATE_TEST_SUITE_P(
    Teardown, StopSignalWatchTeardown,
    ::testing::Values(TTeardownCase{"BeforeTheWatchGoesTerm", TTeardown::BeforeTheWatchGoes,
                                    SIGTERM},
                      TTeardownCase{"BeforeTheWatchGoesInt", TTeardown::BeforeTheWatchGoes, SIGINT},
                      TTeardownCase{"AfterTheWatchWentTerm", TTeardown::AfterTheWatchWent, SIGTERM},
                      TTeardownCase{"AfterTheWatchWentInt", TTeardown::AfterTheWatchWent, SIGINT}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
