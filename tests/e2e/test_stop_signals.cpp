// The real checker program, as a process of its own, ends on SIGTERM and on SIGINT after a search
// that evaluated two installations: one whose database the embedded Firebird engine opens, one on
// the Firebird server at 127.0.0.1:3050. The client library takes both signals for itself at its
// first attach and only shuts its engine down, so a checker that left it so would run on until
// killed. Started with SIGINT ignored, as a script starts a background job, the checker keeps it
// ignored and SIGTERM ends it. The program's end leaves both databases free: the server holds no
// attachment to its database and the embedded one can be attached by another process.
#include "checker/uIBComponents.h"
#include "platform/ScriptedDialogs.h"
#include "testbed/workstation/uLinkDatabase.h"
#include "tests/checker/CheckerWorkstation.h"
#include "tests/checker/ShownTexts.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/Firebird.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/e2e/RunningPrograms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltrixtest;
using ::testing::ElementsAre;

constexpr char CheckerProgramFile[] = "C:\\VeltrixCheck\\veltrixcheck";
constexpr char EmbeddedInstallation[] = "C:\\Embedded\\";
constexpr char EmbeddedDatabase[] = "C:\\Embedded\\adat\\veltrix.fdb";
// Walked last (drive D: after C:): its registration record is the last file the search reads.
constexpr char ServerInstallation[] = "D:\\Server\\";
// Only a checker that does not end reaches it; a mended one ends within a second or two.
constexpr auto EndBound = 20s;
// Bounds for events that come in a moment on any machine: the search, the server's clean-up.
constexpr auto EventBound = 60s;

// The manifest's one entry asks the installation's database for a link id.
constexpr char Manifest[] = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<veltrixcheck>\n"
                            "<Verzio>A\n<Linkin>\n<ID>7</ID>\n</Linkin>\n<Msg>m</Msg>\n"
                            "<url>http://u/</url>\n</Verzio>\n</veltrixcheck>\n";

// Whether a database lets another process attach it (embedded) and holds no other attachment.
bool HoldsNoOtherAttachment(const std::string& databaseName) {
    checker::TIBDatabase database(FirebirdClientLibrary);
    database.Params() = {std::string("user_name=") + LoginUser,
                         std::string("password=") + LoginPassword, "lc_ctype=WIN1250"};
    database.SetDatabaseName(databaseName);
    checker::TIBTransaction transaction(database);
    checker::TIBQuery query(database, transaction);
    // The engine's own attachments (garbage collector, cache writer) are not the checker's.
    query.SetSQL("SELECT 1 FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    try {
        query.Open();
    } catch (const checker::EIBError& e) {
        ADD_FAILURE() << databaseName << ": " << e.Message();
        return false;
    }
    return query.Eof();
}

struct TStopCase {
    const char* Name;
    int Ignored; // ignored from the start and sent first; 0: none
    int Signal;  // the one that ends the checker
};

class StopSignals : public ::testing::TestWithParam<TStopCase> {
protected:
    void SetUp() override {
        if (!ServerAcceptsConnections())
            GTEST_SKIP() << "no Firebird server on 127.0.0.1:3050 (scripts/firebird-server start)";
        Workstation.WriteManifest(Manifest);
        const testbed::TRegistrationRecord record{"VX-1", "Alfa Kft.", "Budapest"};
        Workstation.AddInstallation(EmbeddedInstallation, testbed::TVersionNumbers{2, 1, 0, 108},
                                    record);
        Workstation.Drives().CreateDatabase(EmbeddedDatabase, {7});
        Workstation.Drives().WriteServerSettings(EmbeddedInstallation, EmbeddedDatabase);
        Workstation.AddInstallation(ServerInstallation, testbed::TVersionNumbers{2, 1, 0, 108},
                                    record);
        testbed::CreateLinkDatabase(ServerDatabaseFile(), {7});
        Workstation.Drives().WriteServerSettings(ServerInstallation, ServerDatabase());
        fs::copy_file(VELTRIX_CHECKER_PROGRAM, Workstation.Host(CheckerProgramFile));
    }

    std::string ServerDatabaseFile() const {
        return (ServerFolder.Path() / "veltrix.fdb").string();
    }
    std::string ServerDatabase() const { return "127.0.0.1/3050:" + ServerDatabaseFile(); }
    std::string Log() const { return (Workstation.Root() / "dialogs.log").string(); }

    TCheckerWorkstation Workstation;
    // The server runs as a user of its own, which must reach its database.
    TTemporaryFolder ServerFolder{"stopsignals-server", true};
};

TEST_P(StopSignals, EndTheCheckerAfterItsSearchWithBothDatabasesLetGo) {
    const TStopCase& c = GetParam();
    const TScopedEnv log(platform::DialogLogVariable, Log());
    const TScopedEnv display("QT_QPA_PLATFORM", "offscreen");
    const TReadWatch registration(Workstation.Host(ServerInstallation), "xml.tar");
    TChildProcess checker =
        TChildProcess::Program(Workstation.Host(CheckerProgramFile).string(), {},
                               c.Ignored ? std::vector{c.Ignored} : std::vector<int>{});
    ASSERT_TRUE(checker.Started());

    ASSERT_TRUE(registration.WaitForRead(EventBound))
        << "the search never read the last registration record; boxes: " << LoggedBoxesText(Log());
    ASSERT_TRUE(WaitFor([&] { return WaitsInItsMessageLoop(checker.Pid()); }, EventBound))
        << "the checker did not come back to its message loop after the search";
    if (c.Ignored != 0)
        checker.Signal(c.Ignored);
    checker.Signal(c.Signal);

    EXPECT_EQ(checker.WaitAtMost(EndBound), EndedBySignal(c.Signal))
        << "the checker did not end by the signal (-1: it still ran and was killed)";
    EXPECT_THAT(
        platform::ReadDialogLog(Log()),
        ElementsAre(TLoggedBox{"message", "veltrixcheck", checkertexts::CloseProgramsWarning}));
    EXPECT_TRUE(WaitFor([&] { return HoldsNoOtherAttachment(ServerDatabase()); }, EventBound))
        << "the server still holds the checker's attachment";
    EXPECT_TRUE(HoldsNoOtherAttachment(EmbeddedDatabase));
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, StopSignals,
                         ::testing::Values(TStopCase{"SIGTERM", 0, SIGTERM},
                                           TStopCase{"SIGINT", 0, SIGINT},
                                           TStopCase{"SIGINTIgnoredThenSIGTERM", SIGINT, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
