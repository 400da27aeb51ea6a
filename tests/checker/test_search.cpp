// The installation search without a window: real drive folders through the platform layer, with
// a recording list, progress dialog and evaluation standing in for the window's.
#include "checker/uInstallationSearch.h"
#include "platform/Dialogs.h"
#include "tests/checker/CheckerWorkstation.h"
#include "tests/common/HostileHost.h"

#include <chrono>

#include <deque>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace veltrixtest {

namespace {

using checker::TInstallationRow;
using checker::TInstallationSearch;
using checker::TSubItems;
using ::testing::ElementsAre;
using TTexts = std::vector<std::string>;

// The one registration record every installation added through the fixture carries; the scripted
// inspector never reads it and writes "S" as the serial instead, so its texts reach no row in
// these tests.
const testbed::TRegistrationRecord Record{"VX-1", "Alfa Kft.", "1111 Budapest"};

// Stands in for the search dialog: keeps each label in the order it was set, counts how often the
// dialog was shown, and answers Cancelled from a flag that a test or a message-pump hook sets to
// stop the walk.
class TRecordingDialog : public checker::ISearchDialog {
public:
    void SetLabel(const std::string& text) override { Labels.push_back(text); }
    void ShowModeless() override { ++Shown; }
    bool Cancelled() const override { return Cancel; }

    // In each walk the tests below expect an empty label first, then one per subfolder entered,
    // written without its trailing backslash; drive roots get no label of their own.
    TTexts Labels;
    int Shown = 0;
    bool Cancel = false;
};

// Rows live in a deque because emplace_back on a deque keeps references to earlier elements valid,
// so the reference AddRow hands out, and the address RowDone stores in Done, survive later rows
// being added.
class TRecordingList : public checker::IInstallationList {
public:
    TInstallationRow& AddRow() override { return Rows.emplace_back(); }
    void RowDone(TInstallationRow& row) override { Done.push_back(&row); }

    // Copies one row's sub-items as plain strings in column order; Rows.at throws
    // std::out_of_range for a row that was never added, which fails the test instead of reading
    // past the end.
    TTexts SubItems(size_t row) const {
        TTexts texts;
        for (int i = 0; i < Rows.at(row).SubItems.Count(); ++i)
            texts.push_back(Rows.at(row).SubItems.Strings(i));
        return texts;
    }
    // The folder column of each row in the order the rows were added, which is the walk order the
    // order tests compare.
    TTexts Folders() const {
        TTexts folders;
        for (const TInstallationRow& row : Rows)
            folders.push_back(row.SubItems.Strings(checker::siFolder));
        return folders;
    }

    std::deque<TInstallationRow> Rows;
    // Addresses of finished rows; the tests clear it together with Rows, since after Rows.clear()
    // these addresses point at nothing.
    std::vector<TInstallationRow*> Done;
};

// Reads the client version and the database name as the search does; the evaluation and the
// registration reader do what the test says.
class TScriptedInspector : public checker::IInstallationInspector {
public:
    // Throws when told to, otherwise reads the database name through the base class, so the
    // evaluation receives what the real settings parsing gives.
    std::string DatabaseName(const std::string& serverSettings) override {
        if (DatabaseNameFails)
            throw std::runtime_error("unreadable server settings");
        return IInstallationInspector::DatabaseName(serverSettings);
    }
    void CheckInstallation(const std::string& DatabaseName, const std::string& ClientVersion,
                           TSubItems& SubItems) override {
        // Joined as "database|version" so one recorded string shows both arguments. The three
        // columns go in before the optional throw, and the NoClientProgram case expects them in
        // the row although the evaluation fails.
        Evaluated.push_back(DatabaseName + "|" + ClientVersion);
        for (const char* text : {"K", "M", "U"})
            SubItems.Add(text);
        if (EvaluationFails)
            throw std::runtime_error("cannot split the version");
    }
    void ReadRegistration(const std::string& ArchivePath, TSubItems& SubItems) override {
        // The path is recorded before the hook runs, so a throwing hook is still counted; the
        // serial is set only after the hook, so a throw leaves the serial column empty, as the
        // three-drive test expects.
        Registrations.push_back(ArchivePath);
        if (OnRegistration)
            OnRegistration(ArchivePath);
        SubItems.SetStrings(checker::siSerialNo, "S");
    }

    bool DatabaseNameFails = false;
    bool EvaluationFails = false;
    std::function<void(const std::string&)> OnRegistration;
    TTexts Evaluated;
    TTexts Registrations;
};

// Drives C and D by default. The destructor removes the message pump because tests install lambdas
// capturing their own locals by reference, which would dangle once the test ends.
class InstallationSearch : public ::testing::Test {
protected:
    explicit InstallationSearch(const std::string& drives = "CD") : Workstation(drives) {}
    ~InstallationSearch() override { platform::SetMessagePump(nullptr); }

    void Walk(std::vector<std::string> roots) { Search.DriveWalk(roots); }
    void AddInstallation(const std::string& folder,
                         std::optional<testbed::TVersionNumbers> client = {{2, 1, 0, 108}}) {
        Workstation.AddInstallation(folder, client, Record);
    }

    TCheckerWorkstation Workstation;
    TRecordingDialog Dialog;
    TRecordingList List;
    // The search below is built from List, Inspector and Dialog, and members are constructed in
    // declaration order, so these three must stay declared above it.
    TScriptedInspector Inspector;
    // Unpaced: messages after every entry, so a test sees each hand-over.
    TInstallationSearch Search{
        List, Inspector, Dialog,
        platform::TMessagePacer(std::chrono::steady_clock::duration::zero())};
};

TEST(InstallationSearchDrives, OnlyRootsAfterBAreSearched) {
    const struct {
        const char* Root;
        bool Searched;
    } cases[] = {
        {"A:\\", false}, {"a:\\", false}, {"B:\\", false}, {"b:\\", false}, {"C:\\", true},
        {"c:\\", true},  {"Z:\\", true},  {"b:\\x", true}, {"", false},     {"B:", false},
    };
    // Streaming the root names the failing case in the message.
    for (const auto& c : cases)
        EXPECT_EQ(TInstallationSearch::IsSearchedDrive(c.Root), c.Searched) << c.Root;
}

TEST_F(InstallationSearch, RowHoldsNineSubItemsInTheirColumnsOnEveryPath) {
    const struct {
        const char* Name;
        std::optional<testbed::TVersionNumbers> Client;
        bool DatabaseNameFails;
        bool EvaluationFails;
        TTexts SubItems;
    } cases[] = {
        {"Evaluated",
         {{2, 1, 0, 108}},
         false,
         false,
         {"2.1.0.108", "K", "M", "U", "C:\\I\\", "S", "", "", ""}},
        {"NoClientProgram",
         std::nullopt,
         false,
         true,
         {"?", "K", "M", "U", "C:\\I\\", "S", "", "", ""}},
        // The evaluation never ran: its columns stay empty and the folder keeps its own.
        {"DatabaseNameUnreadable",
         {{2, 1, 0, 108}},
         true,
         false,
         {"2.1.0.108", "", "", "", "C:\\I\\", "S", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removing first drops whatever the previous case wrote, so a case without a client
        // program really has none.
        Workstation.Remove("C:\\I\\");
        AddInstallation("C:\\I\\", c.Client);
        Inspector.DatabaseNameFails = c.DatabaseNameFails;
        Inspector.EvaluationFails = c.EvaluationFails;
        List.Rows.clear();
        List.Done.clear();
        Search.ScanFolder("C:\\I\\");
        ASSERT_EQ(List.Rows.size(), 1u);
        EXPECT_EQ(List.SubItems(0), c.SubItems);
        // RowDone must be called exactly once, with the row just added, on the failing paths as
        // well.
        EXPECT_THAT(List.Done, ElementsAre(&List.Rows[0]));
    }
}

TEST_F(InstallationSearch, AnInstallationHoldsBothFilesAsFilesInAnyLetterCase) {
    const struct {
        std::vector<std::string> Files;
        std::vector<std::string> Folders;
        bool Installation;
    } cases[] = {
        {{"veltrixsrv.ini", "xml.tar"}, {}, true},
        {{"VELTRIXSRV.INI", "Xml.Tar", "other.txt"}, {}, true},
        {{"veltrixsrv.ini"}, {}, false},
        {{"xml.tar"}, {"sub"}, false},
        {{"veltrixsrv.ini"}, {"xml.tar"}, false}, // a folder of that name does not count
        {{"veltrixsrv.ini", "xml.tar.bak", "axml.tar"}, {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = "C:\\Case" + std::to_string(++n) + "\\";
        Workstation.MakeFolder(folder);
        for (const std::string& file : c.Files)
            Workstation.WriteFile(folder + file, "");
        for (const std::string& sub : c.Folders)
            Workstation.MakeFolder(folder + sub);
        List.Rows.clear();
        Search.ScanFolder(folder);
        // The folder in the message tells which case failed.
        EXPECT_EQ(List.Rows.size(), c.Installation ? 1u : 0u) << folder;
    }
}

// A named pipe, a socket or a device at either name makes no installation, and the search goes
// on with the folders after it; one at the client program's name reads as no version.
TEST_F(InstallationSearch, ASpecialFileAtAnInstallationsNameIsNoFile) {
    AddInstallation("C:\\A\\");
    TTexts planted;
    for (const char* name : {"veltrixsrv.ini", "xml.tar"}) {
        for (const TSpecialFile kind : SpecialFiles) {
            const std::string folder = "C:\\P" + std::to_string(planted.size()) + "\\";
            AddInstallation(folder);
            // Planted at the path where AddInstallation wrote the real file; if planting fails the
            // test ends, as the rest would prove nothing.
            ASSERT_TRUE(PlantSpecialFile(kind, Workstation.Host(folder + name)));
            planted.push_back(folder + name + ": " + SpecialFileName(kind));
        }
    }
    AddInstallation("C:\\Z\\");
    ASSERT_TRUE(
        PlantSpecialFile(TSpecialFile::NamedPipe, Workstation.Host("C:\\Z\\veltrixcli.exe")));

    Walk({"C:\\"});

    EXPECT_THAT(List.Folders(), ElementsAre("C:\\A\\", "C:\\Z\\"))
        << ::testing::PrintToString(planted);
    ASSERT_EQ(List.Rows.size(), 2u);
    EXPECT_EQ(List.SubItems(1)[checker::siClientVersion], "?");
    // No registration was read in any planted folder.
    EXPECT_THAT(Inspector.Registrations, ElementsAre("C:\\A\\xml.tar", "C:\\Z\\xml.tar"));
}

// The files are written one by one so the server settings can name a database path holding a
// non-ASCII byte, which must reach the evaluation unchanged, joined with the client version as
// text.
TEST_F(InstallationSearch, EvaluationGetsTheServerSettingsDatabaseAndTheVersionText) {
    Workstation.Drives().WriteClientProgram("C:\\I\\", {2, 1, 0, 108});
    Workstation.Drives().WriteServerSettings("C:\\I\\", "D:\\Adat\\V\xC1LTRIX.FDB");
    Workstation.Drives().WriteRegistration("C:\\I\\", Record);
    Search.ScanFolder("C:\\I\\");
    EXPECT_THAT(Inspector.Evaluated, ElementsAre("D:\\Adat\\V\xC1LTRIX.FDB|2.1.0.108"));
    EXPECT_THAT(Inspector.Registrations, ElementsAre("C:\\I\\xml.tar"));
}

// The fixture's unpaced search hands messages over after every listed entry, files and "." and
// ".." included.
TEST_F(InstallationSearch, MessagesAreProcessedAfterEveryEntryFilesIncluded) {
    // C:\ lists VeltrixCheck, a.txt, b.txt and Sub (a root lists no "." or ".."); each subfolder
    // lists ".", ".." and its one file. D:\ holds the documents folder D:\Users\me\Documents:
    // the root lists Users, the two folders on the way ".", ".." and the next one, the documents
    // folder "." and "..".
    Workstation.WriteFile("C:\\a.txt", "");
    Workstation.WriteFile("C:\\b.txt", "");
    Workstation.WriteFile("C:\\Sub\\c.txt", "");
    int pumped = 0;
    platform::SetMessagePump([&] { ++pumped; });
    Walk({"C:\\", "D:\\"});
    EXPECT_EQ(pumped, 4 + 3 + 3 + 1 + 3 + 3 + 2);
    EXPECT_THAT(Dialog.Labels, ElementsAre("", "C:\\Sub", "C:\\VeltrixCheck", "D:\\Users",
                                           "D:\\Users\\me", "D:\\Users\\me\\Documents"));
    // One dialog serves both drives: it is shown once for the whole walk.
    EXPECT_EQ(Dialog.Shown, 1);
}

// The clock stands still during the first walk, so the 10 ms interval never passes and no messages
// are handed over.
TEST_F(InstallationSearch, PacedWalkHandsMessagesOverOnlyWhenTheIntervalHasPassed) {
    Workstation.WriteFile("C:\\a.txt", "");
    Workstation.WriteFile("C:\\Sub\\c.txt", "");
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now{};
    int pumped = 0;
    platform::SetMessagePump([&] { ++pumped; });
    // A separate search with a 10 ms interval and the test's clock, recording into the fixture's
    // list, inspector and dialog.
    TInstallationSearch paced(List, Inspector, Dialog,
                              platform::TMessagePacer(10ms, [&] { return now; }));
    paced.DriveWalk({"C:\\"});
    EXPECT_EQ(pumped, 0);
    // Once the interval has passed, the next entry hands the messages over, and a cancel that
    // came with them stops the walk there.
    now += 10ms;
    platform::SetMessagePump([&] {
        ++pumped;
        Dialog.Cancel = true;
    });
    paced.DriveWalk({"C:\\"});
    // The counter is not reset, so 1 means exactly one hand-over in the second walk.
    EXPECT_EQ(pumped, 1);
    // The first three labels come from the first walk; the second walk gets only its opening empty
    // label before the cancel stops it.
    EXPECT_THAT(Dialog.Labels, ElementsAre("", "C:\\Sub", "C:\\VeltrixCheck", ""));
}

TEST_F(InstallationSearch, WalksDepthFirstInPreOrder) {
    AddInstallation("C:\\A\\");
    AddInstallation("C:\\A\\Inner\\");
    AddInstallation("C:\\A\\Inner\\Deepest\\");
    AddInstallation("C:\\B\\");
    AddInstallation("D:\\");
    Walk({"C:\\", "D:\\", ""});
    EXPECT_THAT(List.Folders(), ElementsAre("C:\\A\\", "C:\\A\\Inner\\", "C:\\A\\Inner\\Deepest\\",
                                            "C:\\B\\", "D:\\"));
}

TEST_F(InstallationSearch, CancelStopsAfterTheCurrentEntry) {
    AddInstallation("C:\\A\\");
    AddInstallation("C:\\B\\");
    AddInstallation("D:\\C\\");
    platform::SetMessagePump([&] { Dialog.Cancel = true; });
    Walk({"C:\\", "D:\\"});
    EXPECT_THAT(List.Folders(), ElementsAre("C:\\A\\"));
    EXPECT_THAT(Dialog.Labels, ElementsAre("", "C:\\A"));
}

TEST_F(InstallationSearch, TheRootListEndsAtItsFirstEmptyText) {
    AddInstallation("C:\\A\\");
    AddInstallation("D:\\B\\");
    Walk({"C:\\", "", "D:\\"});
    EXPECT_THAT(List.Folders(), ElementsAre("C:\\A\\"));
}

// A third drive lets the test see the walk go on past the failing drive and then stop at a later
// one.
class InstallationSearchOnThreeDrives : public InstallationSearch {
protected:
    InstallationSearchOnThreeDrives() : InstallationSearch("CDE") {}
};

TEST_F(InstallationSearchOnThreeDrives, RegistrationErrorEndsOnlyItsDrive) {
    AddInstallation("C:\\A\\");
    AddInstallation("C:\\B\\");
    AddInstallation("D:\\C\\");
    AddInstallation("E:\\D\\");
    // The failing drive also asks to stop: the walk still goes on with the next drive, and only
    // that drive's end looks at the request.
    Inspector.OnRegistration = [this](const std::string& archive) {
        if (archive == "C:\\A\\xml.tar") {
            Dialog.Cancel = true;
            throw std::runtime_error("Stream read error");
        }
    };
    Walk({"C:\\", "D:\\", "E:\\"});
    EXPECT_THAT(List.Folders(), ElementsAre("C:\\A\\", "D:\\C\\"));
    EXPECT_EQ(List.SubItems(0)[checker::siSerialNo], "");
    EXPECT_EQ(List.Done.size(), 2u);
}

} // namespace

} // namespace veltrixtest
