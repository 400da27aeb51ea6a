// SIGTERM and SIGINT as the programs handle them, in child processes of their own: caught, they
// wake the pipe and end the process by the same signal; one the process was started with ignored
// stays ignored; held, they take effect only when the step ends; a library's handler installed
// inside TKeepStopSignals does not outlive it.
#include "platform/StopSignals.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <poll.h>
#include <sstream>

namespace {

using namespace veltrixtest;
using namespace std::chrono_literals;

// Only a child that never ends reaches it.
constexpr auto EndBound = 20s;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Catches, says ready, waits for the pipe, writes the caught signal and ends by it.
int CatchAndEnd(const std::vector<std::string>& args) {
    if (!platform::CatchStopSignals())
        return 1;
    std::ofstream(args[0]) << "ready";
    pollfd wake{platform::StopSignalDescriptor(), POLLIN, 0};
    while (::poll(&wake, 1, 60000) < 0 && errno == EINTR) {
    }
    std::ofstream(args[1]) << platform::StopSignalCaught();
    platform::EndByStopSignal(platform::StopSignalCaught());
}

// Whether the bit of `signal` is set in a mask line of /proc/<pid>/status ("SigIgn", "SigCgt").
bool InStatusMask(pid_t pid, const std::string& mask, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(mask + ":", 0) == 0) {
            unsigned long long bits = 0;
            std::istringstream(line.substr(mask.size() + 1)) >> std::hex >> bits;
            return (bits >> (signal - 1) & 1) != 0;
        }
    ADD_FAILURE() << "no " << mask << " for " << pid;
    return false;
}

// Holds the signals back until released, writes that it got there, and lets them through.
int HoldUntilReleased(const std::vector<std::string>& args) {
    {
        const platform::THoldStopSignals hold;
        std::ofstream(args[0]) << "ready";
        WaitForRelease(args[1]);
        std::ofstream(args[2]) << "finished";
    }
    return 0;
}

void LibrarysOwnHandler(int) {}

// A handler installed inside the scope, as a library does: the default action is back after it.
int KeepAcrossALibrary(const std::vector<std::string>& args) {
    {
        const platform::TKeepStopSignals keep;
        std::signal(SIGTERM, LibrarysOwnHandler);
        std::signal(SIGINT, LibrarysOwnHandler);
    }
    std::ofstream(args[0]) << "ready";
    WaitForRelease(args[1]);
    return 0;
}

// Catches, says ready, then works on without looking at the pipe until released, as the window
// thread does in a long step; writes that the step finished.
int CatchAndWorkOn(const std::vector<std::string>& args) {
    if (!platform::CatchStopSignals())
        return 1;
    std::ofstream(args[0]) << "ready";
    WaitForRelease(args[1]);
    std::ofstream(args[2]) << "finished";
    return 0;
}

// Catches, takes a first SIGTERM inside a keep, as during an attach, says ready and works on.
int FirstSignalInsideAKeep(const std::vector<std::string>& args) {
    if (!platform::CatchStopSignals())
        return 1;
    {
        const platform::TKeepStopSignals keep;
        std::raise(SIGTERM);
    }
    std::ofstream(args[0]) << "ready";
    WaitForRelease(args[1]);
    std::ofstream(args[2]) << "finished";
    return 0;
}

const int kChild = RunChildIfAsked({{"catch", CatchAndEnd},
                                    {"first-inside-a-keep", FirstSignalInsideAKeep},
                                    {"catch-and-work-on", CatchAndWorkOn},
                                    {"hold", HoldUntilReleased},
                                    {"keep", KeepAcrossALibrary}});

class StopSignals : public ::testing::TestWithParam<int> {
protected:
    std::filesystem::path File(const char* name) const { return Folder.File(name); }
    TTemporaryFolder Folder{"stopsignals"};
};

TEST_P(StopSignals, CaughtOneWakesThePipeAndEndsTheProcessByIt) {
    TChildProcess child("catch", {File("ready").string(), File("caught").string()});
    ASSERT_TRUE(WaitForFile(File("ready")));
    child.Signal(GetParam());
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(GetParam()));
    EXPECT_EQ(ReadAll(File("caught")), std::to_string(GetParam()));
}

// A job in the background of a script, a nohup-style start, `trap '' INT`: the parent chose that
// the program does not end on that signal. The other still ends it.
TEST_P(StopSignals, OneIgnoredAtTheStartStaysIgnoredAndTheOtherEndsTheProcess) {
    const int ignored = GetParam();
    const int other = ignored == SIGTERM ? SIGINT : SIGTERM;
    TChildProcess child("catch", {File("ready").string(), File("caught").string()}, {ignored});
    ASSERT_TRUE(WaitForFile(File("ready")));
    EXPECT_TRUE(InStatusMask(child.Pid(), "SigIgn", ignored));
    EXPECT_FALSE(InStatusMask(child.Pid(), "SigCgt", ignored));
    EXPECT_TRUE(InStatusMask(child.Pid(), "SigCgt", other));
    child.Signal(ignored);
    child.Signal(other);
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(other));
    EXPECT_EQ(ReadAll(File("caught")), std::to_string(other));
}

// Ctrl-C twice: the first is noted for the program's window thread, which may be held by a long
// step; the second, of either kind, ends the program at once.
TEST_P(StopSignals, SecondOneEndsTheProcessAtOnceWhileAStepHoldsTheProgram) {
    for (const int second : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(second);
        std::filesystem::remove(File("ready"));
        TChildProcess child("catch-and-work-on", {File("ready").string(), File("release").string(),
                                                  File("finished").string()});
        ASSERT_TRUE(WaitForFile(File("ready")));
        child.Signal(GetParam());
        // The first one was taken: the handler gave the default action back.
        for (int i = 0; i < 4000 && InStatusMask(child.Pid(), "SigCgt", GetParam()); ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(InStatusMask(child.Pid(), "SigCgt", GetParam()));
        child.Signal(second);
        EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(second));
        EXPECT_FALSE(std::filesystem::exists(File("finished")));
    }
}

// The keep puts back what stood before it, but not over a stop signal that came meanwhile: the
// second one still ends the process at once.
TEST_P(StopSignals, FirstOneDuringAKeepLeavesTheSecondToEndTheProcessAtOnce) {
    TChildProcess child("first-inside-a-keep", {File("ready").string(), File("release").string(),
                                                File("finished").string()});
    ASSERT_TRUE(WaitForFile(File("ready")));
    EXPECT_FALSE(InStatusMask(child.Pid(), "SigCgt", SIGTERM));
    EXPECT_FALSE(InStatusMask(child.Pid(), "SigCgt", SIGINT));
    child.Signal(GetParam());
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(GetParam()));
    EXPECT_FALSE(std::filesystem::exists(File("finished")));
}

TEST_P(StopSignals, HeldOneTakesEffectWhenTheStepEnds) {
    TChildProcess child(
        "hold", {File("ready").string(), File("release").string(), File("finished").string()});
    ASSERT_TRUE(WaitForFile(File("ready")));
    child.Signal(GetParam());
    std::ofstream(File("release")) << "go";
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(GetParam()));
    EXPECT_EQ(ReadAll(File("finished")), "finished") << "the signal cut the step short";
}

TEST_P(StopSignals, LibrarysHandlerDoesNotOutliveTheKeep) {
    // The child would otherwise wait a minute for a release that never comes.
    TChildProcess child("keep", {File("ready").string(), File("release").string()});
    ASSERT_TRUE(WaitForFile(File("ready")));
    child.Signal(GetParam());
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, StopSignals, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "SIGTERM" : "SIGINT";
                         });

} // namespace
