// The database components on real Firebird databases: presence by rows, one connection per
// opening, read-only work, and every failure an EIBError.
#include "checker/Texts.h"
#include "checker/uDatabaseName.h"
#include "checker/uIBComponents.h"
#include "platform/Paths.h"
#include "testbed/workstation/uLinkDatabase.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/Firebird.h"
#include "tests/common/LoopbackPort.h"
#include "tests/common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__ and Clang through __has_feature. Either
// one enables the leak-check test below.
#define VELTRIX_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRIX_LEAK_CHECKER 1
#endif
#endif
#ifdef VELTRIX_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace veltrixtest {

using namespace checker;
using testbed::CreateLinkDatabase;

namespace {

// The three components as the main window holds them, logged in with the default login.
struct TComponents {
    // The members are built in declaration order, so Transaction and Query receive an already
    // constructed Database.
    explicit TComponents(const std::string& databaseName,
                         const std::string& library = FirebirdClientLibrary)
        : Database(library), Transaction(Database), Query(Database, Transaction) {
        Database.Params() = {std::string("user_name=") + LoginUser,
                             std::string("password=") + LoginPassword, "lc_ctype=WIN1250"};
        Database.SetDatabaseName(databaseName);
        Query.SetSQL(texts::LinkQuery);
    }
    // Binds the id, opens and closes again; a first row means the id is present. Closing lets the
    // next call bind a new value.
    bool Present(int32_t id) {
        Query.ParamByName("LINKID").SetAsInteger(id);
        Query.Open();
        const bool present = !Query.Eof();
        Query.Close();
        return present;
    }
    TIBDatabase Database;
    TIBTransaction Transaction;
    TIBQuery Query;
};

class IBComponents : public ::testing::Test {
protected:
    void SetUp() override {
        HostPath = Folder.File("links.fdb");
        // The ids cover a negative, INT32_MAX and a duplicate 12.
        CreateLinkDatabase(HostPath, {5, 12, -7, 2147483647, 12});
        Path = platform::WindowsPathForHost(HostPath);
    }
    TTemporaryFolder Folder{"checker-database"};
    std::string HostPath;
    std::string Path; // the database name as an installation's settings give it
};

// Empty: only its address is compared, to see whether it is still the installed handler.
void ProgramsOwnHandler(int) {}

bool HandledByProgram(int signal) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    // Passing nullptr as the new action only reads the current one. SA_SIGINFO being clear means
    // sa_handler is the field in use.
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == ProgramsOwnHandler;
}

// In a process of its own, whose first attach is the components' own: the program's handlers of
// SIGTERM and SIGINT are still in force after it. 0 when they are, 3 when the library's replaced
// them.
int AttachAndLookAtTheHandlers(const std::vector<std::string>& args) {
    // Both handlers are set before the components attach for the first time in this process.
    std::signal(SIGTERM, ProgramsOwnHandler);
    std::signal(SIGINT, ProgramsOwnHandler);
    // args[0] is the database name the parent test passes, its Path.
    TComponents c(args[0]);
    if (!c.Present(5))
        return 1;
    // 1 means the lookup itself failed, so a wrong database is not mistaken for replaced handlers.
    return HandledByProgram(SIGTERM) && HandledByProgram(SIGINT) ? 0 : 3;
}

// Runs during static initialisation, before any test, and maps the name "attach" to the function
// above.
const int kChild = RunChildIfAsked({{"attach", AttachAndLookAtTheHandlers}});

} // namespace

TEST_F(IBComponents, AttachLeavesTheProgramsStopSignalHandlersInForce) {
    // A child process is used so that this attach is the first one in its process, which a process
    // that already ran other tests could not give.
    TChildProcess child("attach", {Path});
    EXPECT_EQ(child.Wait(), 0) << "3: the client library's handlers took the program's place";
}

TEST_F(IBComponents, IdIsPresentExactlyWhenLinkHoldsARow) {
    TComponents c(Path);
    const struct {
        int32_t Id;
        bool Present;
    } cases[] = {{5, true},  {12, true}, {-7, true},  {2147483647, true},
                 {0, false}, {6, false}, {-5, false}, {-2147483647 - 1, false}};
    for (const auto& k : cases)
        EXPECT_EQ(c.Present(k.Id), k.Present) << k.Id;
}

TEST_F(IBComponents, FirstOpeningConnectsAndLaterOnesReuseTheConnection) {
    TComponents c(Path);
    EXPECT_FALSE(c.Database.Connected());
    EXPECT_FALSE(c.Transaction.InTransaction());
    c.Present(5);
    EXPECT_TRUE(c.Database.Connected());
    EXPECT_TRUE(c.Transaction.InTransaction());
    // One query before the loop plus 20 in it gives 21 queries on a single connection.
    for (int32_t id = 0; id < 20; ++id)
        c.Present(id);
    EXPECT_EQ(c.Database.ConnectionCount(), 1);
    EXPECT_EQ(c.Database.QueryCount(), 21);

    c.Database.Close();
    EXPECT_FALSE(c.Database.Connected());
    EXPECT_FALSE(c.Transaction.InTransaction());
    EXPECT_TRUE(c.Present(12)) << "the statement is prepared again on the new connection";
    // Close drops the connection, so the next query opens a second one.
    EXPECT_EQ(c.Database.ConnectionCount(), 2);
}

TEST_F(IBComponents, AnotherDatabaseNameClosesTheConnection) {
    const std::string other = Folder.File("other.fdb");
    CreateLinkDatabase(other, {6});
    TComponents c(Path);
    EXPECT_TRUE(c.Present(5));
    c.Database.SetDatabaseName(platform::WindowsPathForHost(other));
    EXPECT_FALSE(c.Database.Connected());
    // The other file holds only 6, so 5 is absent once the name points there.
    EXPECT_FALSE(c.Present(5));
    EXPECT_TRUE(c.Present(6));
}

TEST_F(IBComponents, NothingCanBeWritten) {
    TComponents c(Path);
    c.Query.SetSQL("INSERT INTO LINK (LINKID) VALUES (:LINKID)");
    c.Query.ParamByName("LINKID").SetAsInteger(99);
    EXPECT_THROW(c.Query.Open(), EIBError);
    c.Query.SetSQL(texts::LinkQuery);
    // The insert failed to open, and 99 is absent on the usual query, so nothing was written.
    EXPECT_FALSE(c.Present(99));
}

TEST_F(IBComponents, ParameterIsBoundNotPastedIntoTheText) {
    TComponents c(Path);
    // One placeholder used twice; a colon inside quotes is text, not a parameter.
    c.Query.SetSQL("SELECT LINKID FROM LINK WHERE LINKID=:ID AND ':ID' <> '' AND LINKID = :id");
    // "id" finds the placeholder written ":ID" and ":id", so names match regardless of case. Both
    // uses take the one value 12.
    c.Query.ParamByName("id").SetAsInteger(12);
    c.Query.Open();
    EXPECT_FALSE(c.Query.Eof());
    c.Query.Close();
    c.Query.ParamByName("ID").Clear();
    c.Query.Open();
    EXPECT_TRUE(c.Query.Eof()) << "a parameter without a value is NULL and matches nothing";
    c.Query.Close();
    // A name the statement never uses is an error, not a new parameter.
    EXPECT_THROW(c.Query.ParamByName("OTHER"), EIBError);
}

TEST(NamedParameters, BecomePlaceholdersOutsideQuotes) {
    const struct {
        const char* Sql;
        const char* Text;
        std::vector<std::string> Names;
    } cases[] = {
        {"SELECT LINKID FROM LINK WHERE LINKID=:LINKID",
         "SELECT LINKID FROM LINK WHERE LINKID=?",
         {"LINKID"}},
        {"A=:a1 AND B=:b_$2", "A=? AND B=?", {"a1", "b_$2"}},
        {"X=':NOT' AND Y=\":NOR\"", "X=':NOT' AND Y=\":NOR\"", {}},
        {"X='it''s :x' AND Y=:Y", "X='it''s :x' AND Y=?", {"Y"}},
        {"A : B :", "A : B :", {}},
        {"", "", {}},
    };
    for (const auto& k : cases) {
        const TParsedStatement parsed = ParseNamedParameters(k.Sql);
        EXPECT_EQ(parsed.Text, k.Text) << k.Sql;
        EXPECT_EQ(parsed.Names, k.Names) << k.Sql;
    }
}

TEST(ConnectionBlock, RefusesWhatTheLoginCannotCarry) {
    EXPECT_THROW(BuildConnectionBlock({"role=admin"}, 3, true, 0), EIBError);
    // A 300-character password is refused; the role parameter is refused whatever its value.
    EXPECT_THROW(BuildConnectionBlock({"password=" + std::string(300, 'x')}, 3, true, 0), EIBError);
    EXPECT_NO_THROW(
        BuildConnectionBlock({"USER_NAME = f831x", "password=", "lc_ctype=WIN1250"}, 3, false, 10));
}

// Each way a connection or a query can fail is an EIBError, and the components stay usable.
TEST_F(IBComponents, FailuresAreErrorsOfTheCall) {
    const std::string noTable = Folder.File("notable.fdb");
    testbed::CreateDatabaseWithoutLinkTable(noTable);
    // The closed port serves the last case: a server name with nothing listening on that port.
    const TClosedPort closedPort;
    const struct {
        const char* What;
        std::string DatabaseName;
        std::string Library;
    } cases[] = {
        {"empty database name", "", FirebirdClientLibrary},
        {"missing client library", Path, "libfbclient-missing.so.2"},
        {"library without the client entry points", Path, "libm.so.6"},
        {"missing database file", platform::WindowsPathForHost(Folder.File("missing.fdb")),
         FirebirdClientLibrary},
        {"database without table LINK", platform::WindowsPathForHost(noTable),
         FirebirdClientLibrary},
        {"UNC path", "\\\\server\\share\\links.fdb", FirebirdClientLibrary},
        {"nothing listening on the port",
         "127.0.0.1/" + std::to_string(closedPort.Port()) + ":" + HostPath, FirebirdClientLibrary},
    };
    for (const auto& k : cases) {
        TComponents c(k.DatabaseName, k.Library);
        EXPECT_THROW(c.Present(5), EIBError) << k.What;
        // After each failure the query is inactive and Close leaves the database disconnected, so
        // the same components can be used again.
        EXPECT_FALSE(c.Query.Active()) << k.What;
        c.Database.Close();
        EXPECT_FALSE(c.Database.Connected()) << k.What;
    }
}

TEST_F(IBComponents, EmbeddedOpeningNeverFallsBackToAServer) {
    // A local name is opened by the engine in this process; with the file missing there is
    // nothing to open, whatever server runs on this machine.
    TComponents c(platform::WindowsPathForHost(Folder.File("absent.fdb")));
    try {
        c.Present(5);
        FAIL() << "opened a missing file";
    } catch (const EIBError& e) {
        // A failed server connection would mention the network request. The assertion checks that
        // this text is absent, so the error came from the embedded engine.
        EXPECT_EQ(std::string(e.what()).find("Unable to complete network request"),
                  std::string::npos)
            << e.what();
    }
}

// In the sanitizer build: the leak check runs while the engine's threads are alive and have
// their thread-local blocks, and neither crashes nor reports a leak.
TEST_F(IBComponents, LeakCheckCopesWithTheEngineRunning) {
#ifdef VELTRIX_LEAK_CHECKER
    TComponents c(Path);
    EXPECT_TRUE(c.Present(5));
    // The recoverable check reports without ending the process and returns nonzero when it finds
    // leaks.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    GTEST_SKIP() << "not a sanitizer build";
#endif
}

TEST(DatabaseName, LocalPathsAreEmbeddedFilesAndHostNamesGoToAServer) {
    const std::string cwd = platform::WindowsPathForHost(".");
    const struct {
        const char* Name;
        bool Embedded;
        std::string ClientName;
    } cases[] = {
        {"C:\\tmp\\links.fdb", true, "/tmp/links.fdb"},
        {"c:/tmp/links.fdb", true, "/tmp/links.fdb"},
        {"C:\\tmp\\..\\tmp\\.\\links.fdb", true, "/tmp/links.fdb"},
        {"localhost:/srv/db/links.fdb", false, "localhost:/srv/db/links.fdb"},
        {"db.example.hu/3051:D:\\Veltrix\\data.fdb", false,
         "db.example.hu/3051:D:\\Veltrix\\data.fdb"},
        {"ab:x", false, "ab:x"},
        {"szerver:C:\\Adatok\\\xE1rv\xEDz.fdb", false,
         "szerver:C:\\Adatok\\\xC3\xA1rv\xC3\xADz.fdb"},
    };
    for (const auto& k : cases) {
        const TDatabaseTarget target = ResolveDatabaseName(k.Name);
        EXPECT_EQ(target.Embedded, k.Embedded) << k.Name;
        EXPECT_EQ(target.ClientName, k.ClientName) << k.Name;
    }
    // A name with no drive is taken relative to the current folder and opened by the embedded
    // engine.
    const TDatabaseTarget relative = ResolveDatabaseName("links.fdb");
    EXPECT_TRUE(relative.Embedded);
    EXPECT_EQ(relative.ClientName,
              platform::HostPathForFile(platform::IncludeTrailingPathDelimiter(cwd) + "links.fdb"));
    // Empty, UNC and Q: names are refused; Q: is no drive in the test settings, which map only C.
    for (const char* bad : {"", "\\\\server\\share\\links.fdb", "Q:\\links.fdb"})
        EXPECT_THROW(ResolveDatabaseName(bad), EIBError) << bad;
}

} // namespace veltrixtest
