// The testbed's database maker leaves SIGTERM and SIGINT as the program had them: the Firebird
// client takes both for itself at its first attach and then only shuts its engine down, so
// veltrix-workstation would otherwise run on past a logout or Ctrl-C. In a child process of its
// own, which has made a database and waits.
#include "testbed/workstation/uLinkDatabase.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace veltrixtest;
using namespace std::chrono_literals;

// Only a child that ignores the signal reaches it.
constexpr auto EndBound = 20s;

int MakeDatabaseAndWait(const std::vector<std::string>& args) {
    testbed::CreateLinkDatabase(args[0], {1, 2});
    std::ofstream(args[1]) << "ready";
    WaitForRelease(args[2]);
    return 0;
}

const int kChild = RunChildIfAsked({{"make-and-wait", MakeDatabaseAndWait}});

class LinkDatabaseStop : public ::testing::TestWithParam<int> {};

TEST_P(LinkDatabaseStop, SignalStillEndsTheMakerOnceADatabaseIsMade) {
    const TTemporaryFolder folder("linkdatabase");
    TChildProcess child("make-and-wait",
                        {folder.File("links.fdb").string(), folder.File("ready").string(),
                         folder.File("release").string()});
    ASSERT_TRUE(WaitForFile(folder.File("ready")));
    child.Signal(GetParam());
    EXPECT_EQ(child.WaitAtMost(EndBound), EndedBySignal(GetParam()))
        << "the maker did not end by the signal (-1: it still ran and was killed)";
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, LinkDatabaseStop, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "SIGTERM" : "SIGINT";
                         });

} // namespace
