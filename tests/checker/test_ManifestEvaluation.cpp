// The manifest evaluation on real embedded Firebird databases (and a local server when one
// runs): the outcome table, the short-circuits, the id cleaning and the connection's lifetime.
#include "checker/Texts.h"
#include "checker/uManifestEvaluation.h"
#include "platform/Exceptions.h"
#include "support/uAdvXML.h"
#include "testbed/workstation/uLinkDatabase.h"
#include "tests/common/Firebird.h"
#include "tests/common/LoopbackPort.h"
#include "tests/common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

using platform::EConvertError;
using platform::TStringStream;

namespace veltrixtest {

using namespace checker;

namespace {

// Builds a parentless root and parses the whole text into it. The returned pointer owns the tree,
// and the evaluation's row can point at nodes inside it, so callers keep it alive in the fixture's
// Manifest.
TAdvXMLPtr LoadManifest(const std::string& text) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    TStringStream stream(text);
    root->LoadFromStream(stream);
    return root;
}

// What the evaluation left in sub-items 1 to 3.
struct TOutcome {
    // Per the tables below: empty when no entry is unsatisfied and none failed, an entry's label
    // when that entry is unsatisfied, or "HIBA!! - " followed by the label of the last failing
    // entry.
    std::string ConfigVersion;
    std::string Message;
    std::string Address;
    std::string DirValue; // value of the attached node, "(none)" when there is none
};

// All four fields must match, so one EXPECT_EQ checks a whole row; the stream operator below lets
// gtest print both sides when they differ.
bool operator==(const TOutcome& a, const TOutcome& b) {
    return a.ConfigVersion == b.ConfigVersion && a.Message == b.Message && a.Address == b.Address &&
           a.DirValue == b.DirValue;
}

std::ostream& operator<<(std::ostream& out, const TOutcome& o) {
    return out << "{" << o.ConfigVersion << " | " << o.Message << " | " << o.Address << " | "
               << o.DirValue << "}";
}

// The row when every entry is satisfied or there are no entries: three blank columns and no node
// attached to the download-address column.
const TOutcome Empty{"", "", "", "(none)"};

class ManifestEvaluation : public ::testing::Test {
protected:
    // Members are constructed in declaration order, not in the order written here, so Database
    // must stay declared before Transaction, Query and Evaluation, which are handed references to
    // it.
    ManifestEvaluation()
        : Database(FirebirdClientLibrary), Transaction(Database), Query(Database, Transaction),
          Evaluation(Database, Query) {
        // The password sits at index 1; ThroughTheServer overwrites that index, so this order must
        // not change.
        Database.Params() = {std::string("user_name=") + LoginUser,
                             std::string("password=") + LoginPassword, "lc_ctype=WIN1250"};
    }

    void SetUp() override {
        // Each test gets a fresh link database in its own temporary folder, so counts and contents
        // never carry over between tests.
        LinkDatabase = Folder.File("links.fdb");
        // LINK holds 1, 2, 3, 10, 20 and 0x1F, which is 31; the link-test cases depend on exactly
        // these ids being present and 4, 5, 6, 7, 50, 99 and 1000 to 3999 being absent.
        testbed::CreateLinkDatabase(LinkDatabase, {1, 2, 3, 10, 20, 0x1F});
    }

    // Evaluates a row that holds only its client version, as the search hands it over.
    TOutcome Evaluate(const std::string& manifest, const std::string& clientVersion,
                      const std::string& databaseName) {
        // Stored in the fixture so the node the row points at stays valid after the call, which
        // AttachedDirIsTheManifestsOwnNode relies on.
        Manifest = LoadManifest(manifest);
        Evaluation.SetManifest(Manifest.get());
        // The row starts with one sub-item, the client version, as the search hands it over; the
        // evaluation must grow it to four, which is checked right after.
        Row = TSubItems();
        Row.Add(clientVersion);
        Evaluation.CheckInstallation(databaseName, clientVersion, Row);
        EXPECT_EQ(Row.Count(), 4);
        // The evaluation opens and closes its own connection, so it must be closed again on every
        // path, including entries that failed.
        EXPECT_FALSE(Database.Connected()) << "the connection outlived the evaluation";
        // The download-address column also carries an object: the Dir node of the decisive entry,
        // turned here into its value or "(none)".
        TAdvXML* dir = Row.Objects(siDownloadAddress);
        return {Row.Strings(siConfigVersion), Row.Strings(siMessage),
                Row.Strings(siDownloadAddress), dir != nullptr ? dir->GetValue() : "(none)"};
    }
    TOutcome Evaluate(const std::string& manifest, const std::string& clientVersion = "2.1.0.108") {
        return Evaluate(manifest, clientVersion, LinkDatabase);
    }

    // Enterable by the server's own user, for the tests through the server.
    TTemporaryFolder Folder{"checker-evaluation", true};
    std::string LinkDatabase;
    // Besides connecting, it counts connections and queries; the short-circuit and connection
    // tests read those counters.
    TIBDatabase Database;
    TIBTransaction Transaction;
    TIBQuery Query;
    TManifestEvaluation Evaluation;
    TAdvXMLPtr Manifest;
    TSubItems Row;
};

// One entry of a manifest, written as the manifest's own lines.
std::string Entry(const std::string& label, const std::string& body) {
    // The label is written on the opening tag's own line; the evaluation takes the rest of that
    // line as the label, as the CP1250 case shows.
    return "<Verzio>" + label + "\n" + body + "</Verzio>\n";
}
// Wraps the entries in the root element with a windows-1250 declaration. The document-level Msg is
// not an entry's, so it never reaches a row: entries without their own Msg yield "-".
std::string Document(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<veltrixcheck>\n"
           "<Msg>Friss\xEDt\xE9s\\nk\xE9sz</Msg>\n" +
           entries + "</veltrixcheck>\n";
}
// The Msg, url and Dir children a decisive entry copies into columns 2 and 3 and onto the attached
// node.
const std::string Full = "<Msg>msg</Msg>\n<url>http://u/</url>\n<Dir>pkg\\dir</Dir>\n";

} // namespace

TEST_F(ManifestEvaluation, OutcomeTable) {
    const std::string unsatisfied = Entry("B", "<MinBuild>3</MinBuild>\n" + Full);
    const std::string failing = Entry("E", "<MinBuild></MinBuild>\n");
    const std::string failing2 = Entry("F", "<Linkin>\n<ID>x</ID>\n</Linkin>\n");
    const std::string satisfied = Entry("S", "<MinBuild>2.1</MinBuild>\n");
    const struct {
        const char* What;
        std::string Manifest;
        TOutcome Expected;
    } cases[] = {
        {"no entries", Document(""), Empty},
        {"entry without tests is satisfied", Document(Entry("A", Full)), Empty},
        {"empty Linkin and LinkNotIn are satisfied",
         Document(Entry("A", "<Linkin>\n</Linkin>\n<LinkNotIn>\n</LinkNotIn>\n" + Full)), Empty},
        {"first unsatisfied entry fills the row",
         Document(satisfied + unsatisfied),
         {"B", "msg", "http://u/", "pkg\\dir"}},
        {"only the first of two unsatisfied entries, later errors unseen",
         Document(unsatisfied + Entry("C", "<MinBuild>4</MinBuild>\n") + failing),
         {"B", "msg", "http://u/", "pkg\\dir"}},
        {"no Msg, url or Dir",
         Document(Entry("D", "<MinBuild>9.0</MinBuild>\n")),
         {"D", "-", "", "(none)"}},
        {"error then unsatisfied",
         Document(failing + unsatisfied),
         {"B", "msg", "http://u/", "pkg\\dir"}},
        {"error then satisfied only",
         Document(failing + satisfied),
         {"HIBA!! - E", "", "", "(none)"}},
        {"two errors: the later label",
         Document(failing + satisfied + failing2),
         {"HIBA!! - F", "", "", "(none)"}},
        {"element names in any letter case",
         Document("<verzio>L\n<MINBUILD>3</MINBUILD>\n<MSG>m</MSG>\n<Url>a</Url>\n<DIR>d</DIR>\n"
                  "</verzio>\n"),
         {"L", "m", "a", "d"}},
        {"repeated child: the first counts",
         Document(Entry("R", "<MinBuild>3</MinBuild>\n<MinBuild>1</MinBuild>\n<Msg>one</Msg>\n"
                             "<Msg>two</Msg>\n")),
         {"R", "one", "", "(none)"}},
        {"label is the rest of the entry's line, CP1250 kept",
         Document(Entry("2.1.5 \xE1rv\xEDzt\xFBr\xF5", "<MinBuild>3</MinBuild>\n")),
         {"2.1.5 \xE1rv\xEDzt\xFBr\xF5", "-", "", "(none)"}},
    };
    // Each case goes through Evaluate, so the four-item row and the closed connection are checked
    // for every case as well.
    for (const auto& k : cases)
        EXPECT_EQ(Evaluate(k.Manifest), k.Expected) << k.What;
}

TEST_F(ManifestEvaluation, MinBuildAgainstTheClientVersion) {
    const struct {
        const char* MinBuild;
        const char* Client;
        bool Satisfied;
    } cases[] = {
        {"2.1.0.108", "2.1.0.108", true},  {"2.1", "2.1.0.0", true},
        {"2.1", "2.0.9.999", false},       {"2.1.0.0.77.x", "2.1.0.0", true},
        {"2.1.0.109", "2.1.0.108", false}, {"2.2", "2.10.0.0", true},
        {"$10", "16.0.0.0", true},         {"2.1.1", "2.1.0.200", false},
    };
    for (const auto& k : cases) {
        const TOutcome outcome =
            Evaluate(Document(Entry("M", std::string("<MinBuild>") + k.MinBuild + "</MinBuild>\n")),
                     k.Client);
        // A satisfied sole entry leaves the column empty; an unsatisfied one writes its label.
        EXPECT_EQ(outcome.ConfigVersion, k.Satisfied ? "" : "M")
            << k.MinBuild << " against " << k.Client;
    }
}

TEST_F(ManifestEvaluation, BadMinBuildIsAnErrorOfItsEntry) {
    // An empty text, a trailing dot, letters, a trailing blank and a leading dot each make the
    // entry an error; with no other entry the row shows only the error label.
    for (const char* minBuild : {"", "2.1.", "abc", "2.1a", "2.1 ", ".1"})
        EXPECT_EQ(
            Evaluate(Document(Entry("M", std::string("<MinBuild>") + minBuild + "</MinBuild>\n"))),
            (TOutcome{"HIBA!! - M", "", "", "(none)"}))
            << "'" << minBuild << "'";
}

// "#20(x)" is cleaned to 20 and "$1F" reads as hexadecimal 31, so the first case finds all three
// ids. Linkin needs every id present, LinkNotIn needs every id absent, and an entry with both
// needs both to hold. The last case shows element names are matched regardless of case: the test
// is found and 99 is absent.
TEST_F(ManifestEvaluation, LinkTests) {
    // LINK holds 1, 2, 3, 10, 20 and 31.
    const struct {
        const char* What;
        const char* Body;
        bool Satisfied;
    } cases[] = {
        {"all wanted ids present",
         "<Linkin>\n<ID>1</ID>\n<ID>#20(x)</ID>\n<ID>$1F</ID>\n</Linkin>\n", true},
        {"one wanted id absent", "<Linkin>\n<ID>1</ID>\n<ID>4</ID>\n<ID>2</ID>\n</Linkin>\n",
         false},
        {"no unwanted id present", "<LinkNotIn>\n<ID>4</ID>\n<ID>5</ID>\n</LinkNotIn>\n", true},
        {"one unwanted id present", "<LinkNotIn>\n<ID>4</ID>\n<ID>10</ID>\n</LinkNotIn>\n", false},
        {"both satisfied",
         "<Linkin>\n<ID>3</ID>\n</Linkin>\n<LinkNotIn>\n<ID>7</ID>\n</LinkNotIn>\n", true},
        {"Linkin satisfied, LinkNotIn not",
         "<Linkin>\n<ID>3</ID>\n</Linkin>\n<LinkNotIn>\n<ID>3</ID>\n</LinkNotIn>\n", false},
        {"ids in any letter case", "<LINKIN>\n<id>99</id>\n</LINKIN>\n", false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Evaluate(Document(Entry("K", k.Body))).ConfigVersion, k.Satisfied ? "" : "K")
            << k.What;
}

// A "bad" id would make its entry an error if it were ever converted, so each case's outcome also
// proves which ids were skipped.
TEST_F(ManifestEvaluation, TestsAreShortCircuited) {
    const struct {
        const char* What;
        std::string Manifest;
        int64_t Queries;
        const char* ConfigVersion;
    } cases[] = {
        // A bad id would be an error if it were ever looked at.
        {"MinBuild decides: no query",
         Document(Entry("M", "<MinBuild>9</MinBuild>\n<Linkin>\n<ID>bad</ID>\n</Linkin>\n")), 0,
         "M"},
        {"Linkin stops at the first absent id",
         Document(Entry("L", "<Linkin>\n<ID>1</ID>\n<ID>4</ID>\n<ID>bad</ID>\n</Linkin>\n"
                             "<LinkNotIn>\n<ID>bad</ID>\n</LinkNotIn>\n")),
         2, "L"},
        {"LinkNotIn stops at the first present id",
         Document(Entry("N", "<LinkNotIn>\n<ID>5</ID>\n<ID>2</ID>\n<ID>bad</ID>\n</LinkNotIn>\n")),
         2, "N"},
        {"the walk stops at the first unsatisfied entry",
         Document(Entry("A", "<Linkin>\n<ID>1</ID>\n</Linkin>\n") +
                  Entry("B", "<Linkin>\n<ID>6</ID>\n</Linkin>\n") +
                  Entry("C", "<Linkin>\n<ID>bad</ID>\n</Linkin>\n")),
         2, "B"},
    };
    for (const auto& k : cases) {
        // Counts are read as a difference because the counter keeps growing across the cases of
        // one fixture.
        const int64_t before = Database.QueryCount();
        EXPECT_EQ(Evaluate(k.Manifest).ConfigVersion, k.ConfigVersion) << k.What;
        EXPECT_EQ(Database.QueryCount() - before, k.Queries) << k.What;
    }
}

TEST_F(ManifestEvaluation, OneConnectionPerInstallation) {
    std::string ids;
    // Twelve ids cycling 1, 2, 3: all present, and each repeat is queried again rather than
    // remembered.
    for (int id = 0; id < 12; ++id)
        ids += "<ID>" + std::to_string(id % 3 + 1) + "</ID>\n";
    const std::string manifest = Document(Entry("A", "<Linkin>\n" + ids + "</Linkin>\n") +
                                          Entry("B", "<LinkNotIn>\n<ID>50</ID>\n</LinkNotIn>\n"));
    // Entry A costs 12 queries and B's absent 50 one more, so 13 per evaluation and 3 × 13 = 39
    // for three. The connection count grows by exactly one per evaluation: one connection per
    // installation, none per query.
    for (int installation = 1; installation <= 3; ++installation) {
        EXPECT_EQ(Evaluate(manifest), Empty);
        EXPECT_EQ(Database.ConnectionCount(), installation);
    }
    EXPECT_EQ(Database.QueryCount(), 3 * 13);
}

// 3000 ids from 1000 to 3999, none in LINK: one query each, all through a single connection.
TEST_F(ManifestEvaluation, ThousandsOfIds) {
    std::string ids;
    for (int id = 1000; id < 4000; ++id)
        ids += "<ID>" + std::to_string(id) + "</ID>\n";
    EXPECT_EQ(Evaluate(Document(Entry("A", "<LinkNotIn>\n" + ids + "</LinkNotIn>\n"))), Empty);
    EXPECT_EQ(Database.QueryCount(), 3000);
    EXPECT_EQ(Database.ConnectionCount(), 1);
}

// Evaluate is not used because CheckInstallation throws here, yet the row must still be padded to
// four blank columns with no node, and the connection closed.
TEST_F(ManifestEvaluation, UnsplittableClientVersionLeavesTheColumnsEmpty) {
    const std::string manifest = Document(Entry("A", "<MinBuild>9</MinBuild>\n"));
    for (const char* client : {"?", "", "2.x.0.1"}) {
        Manifest = LoadManifest(manifest);
        Evaluation.SetManifest(Manifest.get());
        TSubItems row;
        row.Add(client);
        EXPECT_THROW(Evaluation.CheckInstallation(LinkDatabase, client, row), EConvertError)
            << client;
        ASSERT_EQ(row.Count(), 4) << client;
        for (int i = siConfigVersion; i <= siDownloadAddress; ++i)
            EXPECT_EQ(row.Strings(i), "") << client;
        EXPECT_EQ(row.Objects(siDownloadAddress), nullptr);
        EXPECT_FALSE(Database.Connected());
    }
}

// A database that cannot be used fails every entry that reaches a link test; entries decided
// without the database are still evaluated.
TEST_F(ManifestEvaluation, UnusableDatabaseFailsOnlyTheLinkTests) {
    const std::string noTable = Folder.File("notable.fdb");
    // A database that opens but lacks table LINK, so the queries fail rather than the connection.
    testbed::CreateDatabaseWithoutLinkTable(noTable);
    // A's Linkin and C's LinkNotIn fail with the database unusable while B's MinBuild 1 is
    // satisfied, so the last failing label, C, is reported.
    const std::string linkEntries = Entry("A", "<Linkin>\n<ID>1</ID>\n</Linkin>\n") +
                                    Entry("B", "<MinBuild>1</MinBuild>\n") +
                                    Entry("C", "<LinkNotIn>\n<ID>1</ID>\n</LinkNotIn>\n");
    // Unsatisfied by MinBuild alone; placed first, it decides before any link test runs, so the
    // unusable database is never touched.
    const std::string decided = Entry("D", "<MinBuild>9</MinBuild>\n<Msg>old</Msg>\n");
    // Holds a local port with nothing listening; the case below addresses the link database
    // through it in host/port:path form.
    const TClosedPort closedPort;
    const struct {
        const char* What;
        std::string DatabaseName;
    } cases[] = {
        {"empty database name (no SERVERNAME)", ""},
        {"missing database file", Folder.File("missing.fdb")},
        {"database without table LINK", noTable},
        {"nothing listening on the port",
         "127.0.0.1/" + std::to_string(closedPort.Port()) + ":" + LinkDatabase},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Evaluate(Document(linkEntries), "2.1.0.108", k.DatabaseName),
                  (TOutcome{"HIBA!! - C", "", "", "(none)"}))
            << k.What;
        EXPECT_EQ(Evaluate(Document(decided + linkEntries), "2.1.0.108", k.DatabaseName),
                  (TOutcome{"D", "old", "", "(none)"}))
            << k.What;
    }
}

TEST_F(ManifestEvaluation, MissingClientLibraryIsAnErrorOfTheEntry) {
    // A client library name that does not exist, so any connection attempt fails while the
    // manifest itself loads.
    TIBDatabase database("libfbclient-missing.so.2");
    TIBTransaction transaction(database);
    TIBQuery query(database, transaction);
    TManifestEvaluation evaluation(database, query);
    Manifest = LoadManifest(Document(Entry("A", "<Linkin>\n<ID>1</ID>\n</Linkin>\n") +
                                     Entry("B", "<MinBuild>9</MinBuild>\n")));
    evaluation.SetManifest(Manifest.get());
    TSubItems row;
    row.Add("2.1.0.108");
    // No exception escapes: A's link test becomes an error, B is unsatisfied by MinBuild and
    // decides, and B has no Msg, hence "-".
    evaluation.CheckInstallation(LinkDatabase, "2.1.0.108", row);
    EXPECT_EQ(row.Strings(siConfigVersion), "B");
    EXPECT_EQ(row.Strings(siMessage), "-");
}

// The row's object is the Dir node inside the fixture's loaded manifest itself, so the manifest
// must outlive any use of the row.
TEST_F(ManifestEvaluation, AttachedDirIsTheManifestsOwnNode) {
    Evaluate(Document(Entry("A", "<MinBuild>9</MinBuild>\n<Dir>pkg</Dir>\n")));
    TAdvXML* entry = Manifest->TagByName("Verzio");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Row.Objects(siDownloadAddress), entry->TagByName("Dir"));
}

// The same evaluation through a Firebird server: the login is checked there.
TEST_F(ManifestEvaluation, ThroughTheServer) {
    // The server case needs a Firebird server on the loopback address; without one the test is
    // skipped rather than failed.
    if (!ServerAcceptsConnections())
        GTEST_SKIP() << "no Firebird server on 127.0.0.1:3050 (scripts/firebird-server start)";
    // A's ids 1 and 20 are present, so A is satisfied; B's 3 is present, so B decides with the
    // full Msg, url and Dir.
    const std::string manifest =
        Document(Entry("A", "<Linkin>\n<ID>1</ID>\n<ID>20</ID>\n</Linkin>\n") +
                 Entry("B", "<LinkNotIn>\n<ID>3</ID>\n</LinkNotIn>\n" + Full));
    EXPECT_EQ(Evaluate(manifest, "2.1.0.108", "localhost:" + LinkDatabase),
              (TOutcome{"B", "msg", "http://u/", "pkg\\dir"}));
    EXPECT_EQ(Database.ConnectionCount(), 1);

    // Index 1 is the password set in the constructor; a wrong one makes the server refuse the
    // login, so both link tests become errors and the later label, B, is reported.
    Database.Params()[1] = "password=wrong";
    EXPECT_EQ(Evaluate(manifest, "2.1.0.108", "localhost:" + LinkDatabase),
              (TOutcome{"HIBA!! - B", "", "", "(none)"}));
    // Still 1, the count from the first evaluation: a refused login adds no connection.
    EXPECT_EQ(Database.ConnectionCount(), 1) << "a refused login made a connection";
}

// As the table shows, each '#' is dropped together with the first complete parenthesised group
// after it: "#1#2(a)(b)" loses both groups, "#(a)(b)7" only one, "12(x)" keeps its group because
// no '#' precedes it, and "#7(" keeps the unclosed bracket. LinkIdToInt cleans first, then needs
// the whole rest to be a 32-bit number: leading blanks and a sign are allowed, "$", "x" and "0x"
// mark hexadecimal, "$FFFFFFFF" wraps to -1, while "2147483648", "-$10", a trailing blank and an
// empty text throw.
TEST(IdCleaning, Table) {
    const struct {
        const char* Text;
        const char* Cleaned;
        bool Converts;
        int32_t Value;
    } cases[] = {
        {"12", "12", true, 12},
        {"#12", "12", true, 12},
        {"#12(x)", "12", true, 12},
        {"12#(x)", "12", true, 12},
        {"#1#2(a)(b)", "12", true, 12},
        {"12(x)", "12(x)", false, 0},
        {"#12 (x)", "12 ", false, 0},
        {")(#5", ")(5", false, 0},
        {"#(a)(b)7", "(b)7", false, 0},
        {"#7(", "7(", false, 0},
        {"  -42", "  -42", true, -42},
        {"+7", "+7", true, 7},
        {"$FFFFFFFF", "$FFFFFFFF", true, -1},
        {"0x7fffffff", "0x7fffffff", true, 2147483647},
        {"x10", "x10", true, 16},
        {"-$10", "-$10", false, 0},
        {"2147483648", "2147483648", false, 0},
        {"-2147483648", "-2147483648", true, -2147483647 - 1},
        {"", "", false, 0},
        {"#", "", false, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(StripIdDecoration(k.Text), k.Cleaned) << k.Text;
        if (k.Converts)
            EXPECT_EQ(LinkIdToInt(k.Text), k.Value) << k.Text;
        else
            EXPECT_THROW(LinkIdToInt(k.Text), EConvertError) << k.Text;
    }
}

// 2000 "#(r)" pairs, each '#' taking its own group, so only the digits remain.
TEST(IdCleaning, ThousandsOfMarks) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "#(r)";
    text += "42";
    EXPECT_EQ(StripIdDecoration(text), "42");
}

} // namespace veltrixtest
