// The package download and the installer start on a drive-mapped workstation against the
// loopback server: how each run ends, the package folder's preparation, the listing page, the
// local package folder, and what the operator sees.
#include "checker/uInstallationRow.h"
#include "checker/uListingPage.h"
#include "checker/uPackageDownload.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "support/uAdvXML.h"
#include "support/uDirsIni.h"
#include "tests/checker/CheckerWorkstation.h"
#include "tests/checker/ShownTexts.h"
#include "tests/common/HostileHost.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/RecordingShell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

using platform::Exception;
using platform::fmOpenRead;
using platform::fmShareExclusive;
using platform::TComponentDeleter;
using platform::TFileStream;

namespace veltrixtest {

namespace shown = checkertexts;

using namespace checker;

namespace {

using Names = std::vector<std::string>;

// Workstation paths the tests write through Ws. The package folder lies inside the installation
// folder. The dirs.ini sits under D:\base, the folder that SetUp names in the installation's
// metadata file. UpdateKey is the line UpdateWritten looks for in that file.
const std::string CheckerFolder = "C:\\checker\\";
const std::string Installation = "D:\\V1\\";
const std::string PackageFolder = "D:\\V1\\VNP\\";
const std::string DirsIni = "D:\\base\\params\\dirs.ini";
const std::string UpdateKey = "Update=D:\\V1\\VNP\\";

// The download dialog's life as a list of events.
class RecordingDownloadDialog : public IDownloadDialog {
public:
    // Holds a reference to the fixture's DialogLog, so the log must outlive every dialog the
    // download creates.
    explicit RecordingDownloadDialog(std::vector<std::string>& log) : FLog(log) {}
    // Logging "released" on destruction lets a test check, through DialogLog.back(), that the
    // dialog was let go even when the download failed.
    ~RecordingDownloadDialog() override { FLog.push_back("released"); }
    void SetLabel(const std::string& text) override { FLog.push_back("label " + text); }
    void Show() override { FLog.push_back("show"); }
    // Each change of cursor is logged. The busy and default entries bracket the dialog's other
    // events in the expected logs.
    void SetBusyCursor(bool busy) override {
        FLog.push_back(busy ? "cursor busy" : "cursor default");
    }

private:
    // Not owned: one log gathers the events of every dialog MakeDownload's factory creates during
    // a test.
    std::vector<std::string>& FLog;
};

// Writes the name unescaped into both the href and the text, so tests can plant raw bytes, encoded
// forms and path parts. For example, Link("a.vnp") gives a 26-byte line: `<a
// href="a.vnp">a.vnp</a>` followed by a newline.
std::string Link(const std::string& name) {
    return "<a href=\"" + name + "\">" + name + "</a>\n";
}

// Fixture for a single workstation, loopback server, dialog recorder and shell recorder. Every
// TPackageDownload a test makes shares these, so effects add up across calls within one test.
class PackageDownload : public ::testing::Test {
public:
    // Places the installer source in the checker folder and the metadata file in the installation
    // folder. The link test calls this again after wiping the drive, so it must rebuild everything
    // a case needs.
    void SetUp() override {
        Ws.WriteFile(CheckerFolder + "veltrixupdate", "installer v2");
        Ws.WriteFile(Installation + "VeltrixMetaData.xml",
                     "<VeltrixMetaData>\n<SajatKonyvtarKiindulasiPontja>D:\\base"
                     "</SajatKonyvtarKiindulasiPontja>\n</VeltrixMetaData>\n");
    }

    // Each call builds a fresh download over the same recorders. The dialog factory hands out
    // RecordingDownloadDialogs that all log into DialogLog.
    TPackageDownload MakeDownload() {
        TPackageDownload download(
            CheckerFolder, {WriteUpdateDir,
                            [this] { return std::make_unique<RecordingDownloadDialog>(DialogLog); },
                            Dialogs, Shell});
        // No case here stalls: a generous bound, so a loaded machine never reaches it.
        download.SetStallTimeout(60);
        // Returned by value: Download and UpdateCommand each use their own instance.
        return download;
    }
    // The trailing slash makes linked names resolve under /list/, which is why requests show up as
    // "/list/a.vnp".
    std::string ListingAddress() const { return Server.BaseAddress() + "list/"; }
    // Replaces whatever the listing path answered before, so a loop can serve a new page on each
    // pass.
    void ServePage(const std::string& page) {
        Server.Answer("/list/", CannedResponse("200 OK", page));
    }
    // The name is the request target exactly as the server will see it, in its encoded form where
    // the link was encoded.
    void ServePackage(const std::string& name, const std::string& body) {
        Server.Answer("/list/" + name, CannedResponse("200 OK", body));
    }

    // The download alone; the message of its failure, or "" after a success.
    std::string Download(const TDownloadSource& source) {
        // Only platform::Exception is turned into a message. Any other exception escapes and fails
        // the test.
        try {
            MakeDownload().Download(source);
            return "";
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    // The visible command; true when the database was disconnected.
    bool UpdateCommand(const std::optional<TDownloadSource>& source) {
        // Counts calls of the disconnect callback. The result is true only for exactly one call,
        // so a double disconnect also reads as false.
        int disconnects = 0;
        // A nullopt source stands for no selected row; NoSelectedRowOnlyDisconnects shows that
        // this only disconnects.
        RunUpdateCommand(source, MakeDownload(), [&] { ++disconnects; });
        return disconnects == 1;
    }
    // An empty address with no Dir text means nothing is fetched. The run then only prepares the
    // folder and copies the installer, as NothingToFetch and the clean-up tests show.
    TDownloadSource Source(const std::string& address,
                           std::optional<std::string> dirText = std::nullopt) const {
        return {Installation, address, std::move(dirText)};
    }
    // A substring search, so the Update line counts wherever it stands in dirs.ini.
    bool UpdateWritten() const { return Ws.ReadFile(DirsIni).find(UpdateKey) != std::string::npos; }

    TCheckerWorkstation Ws;
    TRecordingDialogs Dialogs;
    TRecordingShell Shell;
    LoopbackHttpServer Server;
    // Dialog events in order, across every dialog made during one test.
    std::vector<std::string> DialogLog;
};

// ---- How each run ends ------------------------------------------------------------------------

struct OutcomeCase {
    // Also becomes the parameterised test's name suffix.
    const char* name;
    // Runs after AddLeftovers, so a case can change or remove what the fixture and the leftovers
    // set up.
    std::function<void(PackageDownload&)> arrange;
    // The source: a listing address under the server (true) or none, and the Dir text.
    bool withAddress;
    // nullopt means no Dir node; text, even empty, means a local package folder is to be used.
    std::optional<std::string> dirText;
    // Compared with the text passed to platform::ErrorBoxText, which builds the error box's text.
    std::string message; // "" for a success
    // Whether dirs.ini gained the Update line. Only a settings-file failure leaves it unwritten.
    bool updateWritten;
    // Expected names, in the order Ws.Names returns them. Subfolders carry a trailing "/".
    Names packageFolder;
};

// Every case runs the full visible command, not the download alone, so disconnects and the
// installer start are checked too.
class DownloadOutcome : public PackageDownload, public ::testing::WithParamInterface<OutcomeCase> {
public:
    // Leftovers of an earlier download that the preparation deals with.
    void AddLeftovers() {
        // Across the table, the .tar leftover is gone in every case. The .vnp leftover goes only
        // once the installer copy succeeds. So tar deletion comes before the settings file is
        // read, and the wider clean-up comes after the installer is copied.
        Ws.WriteFile(PackageFolder + "old.tar", "old");
        Ws.WriteFile(PackageFolder + "old.vnp", "old");
    }
};

// Prefix of failures in the package stage: a detail such as a reason phrase or an address follows
// it. Settings-file and file-creation failures come without it.
const std::string PackageFailure = shown::DownloadFailed;

TEST_P(DownloadOutcome, EndsAsTheTableSays) {
    const OutcomeCase& c = GetParam();
    // Leftovers go in before arrange, so an arrange step can rely on them or overwrite them.
    AddLeftovers();
    c.arrange(*this);
    // A case without an address passes "", not the listing address.
    const bool disconnected =
        UpdateCommand(Source(c.withAddress ? ListingAddress() : "", c.dirText));

    EXPECT_EQ(Ws.Names(PackageFolder), c.packageFolder);
    EXPECT_EQ(UpdateWritten(), c.updateWritten);
    // On success the installer copy in the package folder must match the source byte for byte.
    if (c.message.empty()) {
        EXPECT_TRUE(Dialogs.Boxes().empty());
        EXPECT_TRUE(disconnected);
        // The shell first opens the package folder and then the copied installer, paired with the
        // package folder.
        EXPECT_EQ(Shell.Opened,
                  (TOpened{{PackageFolder, ""}, {PackageFolder + "veltrixupdate", PackageFolder}}));
        EXPECT_EQ(Ws.ReadFile(PackageFolder + "veltrixupdate"), "installer v2");
    } else {
        // Exactly one error box. No disconnect and nothing opened, so a failure never starts the
        // installer, even after dirs.ini was written.
        ASSERT_EQ(Dialogs.Boxes().size(), 1u);
        EXPECT_EQ(Dialogs.Boxes()[0].kind, TRecordedBox::Error);
        EXPECT_EQ(Dialogs.Boxes()[0].text, platform::ErrorBoxText(c.message));
        EXPECT_FALSE(disconnected);
        EXPECT_TRUE(Shell.Opened.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadOutcome,
    ::testing::Values(
        OutcomeCase{"SettingsFileFails",
                    [](PackageDownload& t) { t.Ws.Remove(Installation + "VeltrixMetaData.xml"); },
                    true, std::nullopt, "Cannot open file D:\\V1\\VeltrixMetaData.xml", false,
                    Names{"old.vnp"}},
        // A named pipe where a file is read would hold the command for ever.
        OutcomeCase{"SettingsFileIsANamedPipe",
                    [](PackageDownload& t) {
                        // Named pipe in place of the metadata file. The expected message is the
                        // same as for a missing file, so the pipe is refused when opened instead
                        // of being read.
                        PlantSpecialFile(TSpecialFile::NamedPipe,
                                         t.Ws.Host(Installation + "VeltrixMetaData.xml"));
                    },
                    true, std::nullopt, "Cannot open file D:\\V1\\VeltrixMetaData.xml", false,
                    Names{"old.vnp"}},
        OutcomeCase{"InstallerIsANamedPipe",
                    [](PackageDownload& t) {
                        // A pipe as the installer source gives the same message as a missing
                        // installer.
                        PlantSpecialFile(TSpecialFile::NamedPipe,
                                         t.Ws.Host(CheckerFolder + "veltrixupdate"));
                    },
                    true, std::nullopt, PackageFailure + "File m\xE1sol\xE1si hiba veltrixupdate",
                    true, Names{"old.vnp"}},
        OutcomeCase{"LocalPackageIsANamedPipe",
                    [](PackageDownload& t) {
                        // a.vnp is copied before the pipe b.vnp fails, and it stays. Local copying
                        // goes in name order and keeps what it already copied.
                        t.Ws.WriteFile(CheckerFolder + "pkgs\\a.vnp", "A");
                        PlantSpecialFile(TSpecialFile::NamedPipe,
                                         t.Ws.Host(CheckerFolder + "pkgs\\b.vnp"));
                    },
                    true, "pkgs", PackageFailure + "File m\xE1sol\xE1si hiba", true,
                    Names{"a.vnp", "veltrixupdate"}},
        OutcomeCase{"InstallerCopyFails",
                    [](PackageDownload& t) { t.Ws.Remove(CheckerFolder + "veltrixupdate"); }, true,
                    std::nullopt, PackageFailure + "File m\xE1sol\xE1si hiba veltrixupdate", true,
                    Names{"old.vnp"}},
        OutcomeCase{"PackageRequestFailsWithReason",
                    [](PackageDownload& t) {
                        // b.vnp is not answered, so the server's reason phrase "Not Found" becomes
                        // the detail of the message.
                        t.ServePage(Link("a.vnp") + Link("b.vnp") + Link("c.vnp"));
                        // a.vnp, fetched before the failing b.vnp, stays in the folder, while
                        // c.vnp never appears there.
                        t.ServePackage("a.vnp", "A");
                        t.ServePackage("c.vnp", "C");
                    },
                    true, std::nullopt, PackageFailure + "Not Found", true,
                    Names{"a.vnp", "veltrixupdate"}},
        OutcomeCase{"NoPackageInTheLocalFolder",
                    [](PackageDownload& t) {
                        // A local folder with no package file fails with a message naming the
                        // folder, with a trailing backslash, after the installer was already
                        // copied.
                        t.Ws.WriteFile(CheckerFolder + "pkgs\\readme.txt", "none here");
                    },
                    true, "pkgs",
                    PackageFailure + "Friss\xEDt\xE9s nincs meg. (C:\\checker\\pkgs\\)", true,
                    Names{"veltrixupdate"}},
        OutcomeCase{"LocalCopyFails",
                    [](PackageDownload& t) {
                        // A folder named like a package cannot be copied. The regular a.vnp before
                        // it is kept.
                        t.Ws.WriteFile(CheckerFolder + "pkgs\\a.vnp", "A");
                        t.Ws.MakeFolder(CheckerFolder + "pkgs\\b.vnp");
                    },
                    true, "pkgs", PackageFailure + "File m\xE1sol\xE1si hiba", true,
                    Names{"a.vnp", "veltrixupdate"}},
        OutcomeCase{"PackageFileCannotBeWritten",
                    [](PackageDownload& t) {
                        // The page and package are served normally, but the target name is
                        // blocked.
                        t.ServePage(Link("a.vnp"));
                        t.ServePackage("a.vnp", "A");
                        // A folder at the target name makes file creation fail. That message has
                        // no PackageFailure prefix, and the folder itself survives the clean-up.
                        t.Ws.MakeFolder(PackageFolder + "a.vnp");
                    },
                    true, std::nullopt, "Cannot create file D:\\V1\\VNP\\a.vnp", true,
                    Names{"a.vnp/", "veltrixupdate"}},
        OutcomeCase{"AllFetched",
                    [](PackageDownload& t) {
                        // Both packages are served whole, so the run ends with both stored next to
                        // the installer copy.
                        t.ServePage(Link("a.vnp") + Link("b.vnp"));
                        t.ServePackage("a.vnp", "A");
                        t.ServePackage("b.vnp", "B");
                    },
                    true, std::nullopt, "", true, Names{"a.vnp", "b.vnp", "veltrixupdate"}},
        // Every manifest entry satisfied: no address, no Dir text.
        OutcomeCase{"NothingToFetch", [](PackageDownload&) {}, false, std::nullopt, "", true,
                    Names{"veltrixupdate"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Package folder preparation ---------------------------------------------------------------

TEST_F(PackageDownload, CleanUpKeepsInstallerShortcutAndSubfolders) {
    // An installer copy already present under another letter case keeps its name, and the new
    // installer lands in it.
    Ws.WriteFile(PackageFolder + "VeltrixUpdate", "older installer");
    // Shortcuts and subfolders with their contents survive the clean-up.
    Ws.WriteFile(PackageFolder + "veltrix.LNK", "shortcut");
    Ws.WriteFile(PackageFolder + "ok\\applied.tar", "applied");
    // Plain leftovers go, a dot file included.
    Ws.WriteFile(PackageFolder + "readme.txt", "gone");
    Ws.WriteFile(PackageFolder + ".hidden", "gone");
    // Read-only does not save a .tar file from deletion.
    Ws.WriteFile(PackageFolder + "locked.tar", "read-only tar");
    Ws.SetReadOnly(PackageFolder + "locked.tar", true);
    // Read-only does save any other file.
    Ws.WriteFile(PackageFolder + "notes.txt", "read-only other");
    Ws.SetReadOnly(PackageFolder + "notes.txt", true);

    // No address and no Dir text: only the folder preparation and the installer copy run.
    EXPECT_EQ(Download(Source("")), "");

    EXPECT_EQ(Ws.Names(PackageFolder), (Names{"VeltrixUpdate", "notes.txt", "ok/", "veltrix.LNK"}));
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "VeltrixUpdate"), "installer v2");
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "ok\\applied.tar"), "applied");
    EXPECT_TRUE(Dialogs.Boxes().empty());
}

// Calls DeleteTarFiles directly, so only the tar deletion step is under test.
TEST_F(PackageDownload, TarFileThatCannotBeDeletedStopsTheDeletionWithAMessage) {
    Ws.WriteFile(PackageFolder + "a.tar", "held");
    Ws.WriteFile(PackageFolder + "b.tar", "next");
    {
        // An exclusive handle makes a.tar undeletable until the block ends. The block closes it
        // before the checks.
        TFileStream held(PackageFolder + "a.tar", fmOpenRead | fmShareExclusive);
        DeleteTarFiles(PackageFolder, Dialogs);
    }
    // One message: the package folder followed by the shown text.
    EXPECT_EQ(Dialogs.Texts(), (Names{PackageFolder + shown::TarFilesNotDeleted}));
    // b.tar stays too, so deletion stops at the first file it cannot delete.
    EXPECT_EQ(Ws.Names(PackageFolder), (Names{"a.tar", "b.tar"}));
}

// The same held file during a full download: the message is shown, but the download still
// succeeds.
TEST_F(PackageDownload, HeldTarFileDoesNotStopTheDownload) {
    ServePage(Link("a.vnp"));
    ServePackage("a.vnp", "A");
    Ws.WriteFile(PackageFolder + "a.tar", "held");
    std::string result;
    {
        TFileStream held(PackageFolder + "a.tar", fmOpenRead | fmShareExclusive);
        result = Download(Source(ListingAddress()));
    }
    EXPECT_EQ(result, "");
    EXPECT_EQ(Dialogs.Texts(), (Names{PackageFolder + shown::TarFilesNotDeleted}));
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "a.vnp"), "A");
}

// ---- Links planted in the package folder ------------------------------------------------------

// Whatever a link planted in or as the package folder leads to stays as it was: the download acts
// on the links themselves, or refuses the folder before touching anything.
TEST_F(PackageDownload, PlantedLinksNeverLeadTheDownloadElsewhere) {
    namespace fs = std::filesystem;
    // A refusal is the package folder followed by the shown text. Neither dirs.ini nor anything
    // outside changes.
    const std::string refused = PackageFolder + shown::PackageFolderLinked;
    const struct {
        const char* label;
        std::function<void()> plant;
        std::string message;
    } cases[] = {
        {"package folder is a link",
         [&] { fs::create_directory_symlink(Ws.Host("D:\\outside"), Ws.Host(PackageFolder)); },
         refused},
        {"installation folder is a link",
         [&] {
             // The installation folder is moved aside and replaced by a link to its new place, so
             // the package folder is reached through a link.
             fs::rename(Ws.Host(Installation), Ws.Host("D:\\real"));
             fs::create_directory_symlink(Ws.Host("D:\\real"), Ws.Host("D:\\V1"));
         },
         refused},
        {"tar file links to a read-only file",
         [&] {
             // The .tar leftover is a link to a read-only file outside. Deleting the tars must
             // remove the link and leave the target as it was.
             fs::create_symlink(Ws.Host("D:\\outside\\victim.txt"),
                                Ws.Host(PackageFolder + "a.tar"));
         },
         ""},
        {"installer copy links to a file",
         [&] {
             // The installer copy's name is taken by a link. The copy must replace the link, not
             // write through it into the outside file.
             fs::create_symlink(Ws.Host("D:\\outside\\writable.txt"),
                                Ws.Host(PackageFolder + "veltrixupdate"));
         },
         ""},
        {"other leftover links to a file",
         [&] {
             // Clean-up of other leftovers must remove the link and leave keep.txt as it was.
             fs::create_symlink(Ws.Host("D:\\outside\\keep.txt"), Ws.Host(PackageFolder + "x.dat"));
         },
         ""},
    };
    // Captures each outside file's name, read-only flag and content, so any change to the targets
    // shows up as a difference.
    const auto outside = [&] {
        std::string state;
        for (const auto& name : Ws.Names("D:\\outside\\"))
            state += name + (Ws.IsReadOnly("D:\\outside\\" + name) ? " read-only " : " ") +
                     Ws.ReadFile("D:\\outside\\" + name) + "\n";
        return state;
    };
    for (const auto& c : cases) {
        // Every case starts from an empty drive, since earlier cases leave links and moved folders
        // behind.
        for (const char* folder : {"D:\\outside", "D:\\real", "D:\\V1", "D:\\base"})
            Ws.Remove(folder);
        // Restores the installer source and the metadata file removed by the wipe.
        SetUp();
        Ws.WriteFile("D:\\outside\\a.tar", "outside tar");
        Ws.WriteFile("D:\\outside\\keep.txt", "keep");
        Ws.WriteFile("D:\\outside\\victim.txt", "victim");
        Ws.SetReadOnly("D:\\outside\\victim.txt", true);
        Ws.WriteFile("D:\\outside\\writable.txt", "writable");
        // In the first case the plant itself creates the package folder, as a link.
        if (c.label != std::string("package folder is a link"))
            Ws.MakeFolder(PackageFolder);
        c.plant();
        const std::string before = outside();

        // No address and no Dir text, so only preparation and the installer copy act on the
        // planted links.
        EXPECT_EQ(Download(Source("")), c.message) << c.label;

        EXPECT_EQ(outside(), before) << c.label;
        // A refused folder leaves dirs.ini without the Update line: the refusal comes before it is
        // written.
        EXPECT_EQ(UpdateWritten(), c.message.empty()) << c.label;
        if (c.message.empty()) {
            // Each planted link in the folder is gone, leaving only the installer copy.
            EXPECT_EQ(Ws.Names(PackageFolder), (Names{"veltrixupdate"})) << c.label;
        }
    }
    // After the last case the installer copy is a plain file holding the installer's content.
    EXPECT_FALSE(std::filesystem::is_symlink(Ws.Host(PackageFolder + "veltrixupdate")));
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "veltrixupdate"), "installer v2");
}

// ---- Listing page -----------------------------------------------------------------------------

TEST_F(PackageDownload, OnlyVnpLinksAreFetchedWhenThePageHasAny) {
    // The page links a .tar and a .vnp, and both are served.
    ServePage(Link("b.tar") + Link("a.vnp"));
    ServePackage("a.vnp", "A");
    ServePackage("b.tar", "B");
    EXPECT_EQ(Download(Source(ListingAddress())), "");
    // b.tar is never requested because the page has a .vnp link.
    EXPECT_EQ(Server.RequestedPaths(), (Names{"/list/", "/list/a.vnp"}));
    EXPECT_EQ(Ws.Names(PackageFolder), (Names{"a.vnp", "veltrixupdate"}));
}

TEST_F(PackageDownload, CapitalExtensionsAreNoLinks) {
    // Upper-case extensions do not count as package links. The download still succeeds with
    // nothing to fetch.
    ServePage(Link("A.TAR") + Link("B.TAR"));
    EXPECT_EQ(Download(Source(ListingAddress())), "");
    EXPECT_EQ(Server.RequestedPaths(), (Names{"/list/"}));
    EXPECT_EQ(Shell.Opened.size(), 1u); // the file window
}

TEST_F(PackageDownload, EncodedNameIsRequestedAsWrittenAndStoredDecoded) {
    // A link into a subfolder with an encoded blank.
    ServePage(Link("sub/x%20y.vnp"));
    ServePackage("sub/x%20y.vnp", "XY");
    EXPECT_EQ(Download(Source(ListingAddress())), "");
    // The request keeps the link's encoding exactly as written.
    EXPECT_EQ(Server.RequestedPaths(), (Names{"/list/", "/list/sub/x%20y.vnp"}));
    // The file is stored under the link's last segment, decoded.
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "x y.vnp"), "XY");
    // The dialog shows the listing address first, then each package's name in decoded form with
    // its subfolder, and is released after the cursor returns.
    EXPECT_EQ(DialogLog, (Names{"cursor busy", "label " + ListingAddress(), "show",
                                "label sub/x y.vnp", "cursor default", "released"}));
}

// A name as the page links it, the request target the server sees, and the stored name.
struct LinkedNameCase {
    // Also served as the package body, so the stored file's content shows which case wrote it.
    const char* label;
    std::string linked;
    std::string target;
    std::string stored;
};

TEST_F(PackageDownload, RawBytesOfANameAreEncodedOnTheRequestLineOnly) {
    // Each case pairs the linked name with the one request target that would be answered, and with
    // the stored name.
    const LinkedNameCase cases[] = {
        // A raw "#" would end the path there and fetch another address into the package.
        {"Hash", "a#b.vnp", "/list/a%23b.vnp", "a#b.vnp"},
        // A raw blank would fail the request without sending it.
        {"Blank", "a b.vnp", "/list/a%20b.vnp", "a b.vnp"},
        {"ControlBytes",
         "a\x01\x1F\x7F"
         "c.vnp",
         "/list/a%01%1F%7Fc.vnp",
         "a\x01\x1F\x7F"
         "c.vnp"},
        // Letters above 127 go out as their CP1250 bytes.
        {"Cp1250Letters", "\xE1rv\xEDz.vnp", "/list/%E1rv%EDz.vnp", "\xE1rv\xEDz.vnp"},
        // What the page already encoded is neither encoded again nor decoded.
        {"AlreadyEncoded", "x%20y%23z.vnp", "/list/x%20y%23z.vnp", "x y#z.vnp"},
        {"StrayPercent", "100%.vnp", "/list/100%.vnp", "100%.vnp"},
        {"MixedInASubfolder", "sub dir/%41 \xE9.vnp", "/list/sub%20dir/%41%20%E9.vnp",
         "A \xE9.vnp"},
    };
    // Fixture state carries across passes; each pass serves a new page and looks only at the last
    // request and its own file.
    for (const auto& c : cases) {
        ServePage(Link(c.linked));
        // Only the exact encoded target answers with the label. A differently encoded request
        // would not store this case's content.
        Server.Answer(c.target, CannedResponse("200 OK", c.label));
        EXPECT_EQ(Download(Source(ListingAddress())), "") << c.label;
        EXPECT_EQ(Server.RequestedPaths().back(), c.target) << c.label;
        EXPECT_EQ(Ws.ReadFile(PackageFolder + c.stored), c.label) << c.label;
    }
}

TEST_F(PackageDownload, NamesLeadingOutOfTheFolderAreStoredInIt) {
    // Three ways to climb out of the folder: a raw "../", an encoded backslash, and a fully
    // encoded "../../".
    ServePage(Link("../x.vnp") + Link("..%5Cy.vnp") + Link("%2E%2E%2F%2E%2E%2Fz.vnp"));
    ServePackage("../x.vnp", "X");
    ServePackage("..%5Cy.vnp", "Y");
    ServePackage("%2E%2E%2F%2E%2E%2Fz.vnp", "Z");
    EXPECT_EQ(Download(Source(ListingAddress())), "");
    // Each package is stored under its last name inside the package folder.
    EXPECT_EQ(Ws.Names(PackageFolder), (Names{"veltrixupdate", "x.vnp", "y.vnp", "z.vnp"}));
    // Nothing is created beside the package folder or on the drive above it.
    EXPECT_EQ(Ws.Names(Installation), (Names{"VNP/", "VeltrixMetaData.xml"}));
    EXPECT_EQ(Ws.Names("D:\\"), (Names{"Users/", "V1/", "base/"}));
}

TEST_F(PackageDownload, BackslashNameOfThePageIsStoredInTheFolder) {
    // A raw backslash path in a link is also reduced to its last name.
    ServePage(Link("..\\x.vnp"));
    ServePackage("..\\x.vnp", "X");
    EXPECT_EQ(Download(Source(ListingAddress())), "");
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "x.vnp"), "X");
    EXPECT_EQ(Ws.Names(Installation), (Names{"VNP/", "VeltrixMetaData.xml"}));
}

TEST_F(PackageDownload, PageFailuresWithoutDirText) {
    const struct {
        const char* name;
        TCannedResponse page;
        std::string message;
    } cases[] = {
        {"reason phrase in another letter case", CannedResponse("200 Ok", Link("a.vnp")),
         PackageFailure + "Ok"},
        {"not found", CannedResponse("404 Not Found", "gone"), PackageFailure + "Not Found"},
        // No answer at all is a failure too: the address says where.
        {"closed before the status line", ClosedBeforeStatusLine(), ""},
        {"page cut short", CutShortResponse("200 OK", Link("a.vnp"), 500), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server.Answer("/list/", c.page);
        ServePackage("a.vnp", "A");
        const std::string expected =
            c.message.empty() ? PackageFailure + ListingAddress() : c.message;
        EXPECT_EQ(Download(Source(ListingAddress())), expected);
        // A failed page leaves only the installer copy, and without a Dir text nothing is opened.
        EXPECT_EQ(Ws.Names(PackageFolder), (Names{"veltrixupdate"}));
        EXPECT_TRUE(Shell.Opened.empty());
    }
}

// A page that never ends, with or without a length, is given up once it passes the limit, and
// is then a page that could not be fetched: without a Dir text the download fails naming the
// address, with one the packages come from the local package folder. Nothing of what arrived
// of it is used, not even a link at its start. This test runs with allocations above 256 MiB
// failing.
TEST_F(PackageDownload, PageBeyondTheLimitIsAFailedRequest) {
    // 2^40 bytes, far beyond any limit, so only the size limit can end the read.
    const uint64_t endless = uint64_t{1} << 40;
    const struct {
        const char* name;
        TCannedResponse page;
    } pages[] = {
        {"endless with a length", GeneratedResponse("200 OK", endless)},
        {"endless without a length", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", endless, {}}},
        {"just beyond the limit, a link at its start",
         CannedResponse("200 OK", Link("a.vnp") + std::string(MaxListingPageSize, ' '))},
    };
    // Any use of a partly read page would request this package. The count after the loop shows
    // none did.
    ServePackage("a.vnp", "from the page");
    // The local package the Dir text leads to.
    Ws.WriteFile(CheckerFolder + "pkgs\\x.vnp", "X");
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        Server.Answer("/list/", page.page);
        // The message states the limit in bytes and names the address.
        EXPECT_EQ(Download(Source(ListingAddress())),
                  PackageFailure + "T\xFAl nagy lap (t\xF6" + "bb mint " +
                      std::to_string(MaxListingPageSize) + " b\xE1jt): " + ListingAddress());
        EXPECT_EQ(Ws.Names(PackageFolder), (Names{"veltrixupdate"}));
        EXPECT_TRUE(Shell.Opened.empty());

        // With a Dir text the oversized page falls back to the local folder and succeeds.
        EXPECT_EQ(Download(Source(ListingAddress(), "pkgs")), "");
        EXPECT_EQ(Ws.Names(PackageFolder), (Names{"veltrixupdate", "x.vnp"}));
        EXPECT_EQ(Ws.ReadFile(PackageFolder + "x.vnp"), "X");
        // Download alone only opens the package folder on success. Starting the installer belongs
        // to the visible command.
        EXPECT_EQ(Shell.Opened, (TOpened{{PackageFolder, ""}}));
        // Cleared so the next pass can compare against a single opened entry.
        Shell.Opened.clear();
    }
    const Names requested = Server.RequestedPaths();
    EXPECT_EQ(std::count(requested.begin(), requested.end(), "/list/a.vnp"), 0);
    // A page at the limit is still read.
    std::string page = Link("a.vnp");
    // Pads the 26-byte link up to exactly MaxListingPageSize bytes.
    page += std::string(MaxListingPageSize - page.size(), ' ');
    Server.Answer("/list/", CannedResponse("200 OK", page));
    // The Dir text is present, but a page read within the limit supplies the packages itself.
    EXPECT_EQ(Download(Source(ListingAddress(), "pkgs")), "");
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "a.vnp"), "from the page");
}

TEST_F(PackageDownload, PackageThatDoesNotArriveWholeLeavesNoFileAndFailsTheDownload) {
    const struct {
        const char* name;
        TCannedResponse package;
    } cases[] = {
        {"body cut short", CutShortResponse("200 OK", "half of it", 4096)},
        {"closed before the status line", ClosedBeforeStatusLine()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServePage(Link("a.vnp") + Link("b.vnp"));
        // Only a.vnp arrives broken; b.vnp is served whole.
        Server.Answer("/list/a.vnp", c.package);
        ServePackage("b.vnp", "B");
        // The message names the failed package's full address: the listing address plus its name.
        EXPECT_EQ(Download(Source(ListingAddress())), PackageFailure + ListingAddress() + "a.vnp");
        // Neither the package nor a temporary file of it is left; b.vnp is not fetched.
        EXPECT_EQ(Ws.Names(PackageFolder), (Names{"veltrixupdate"}));
        // The dialog is released even though the download failed.
        EXPECT_EQ(DialogLog.back(), "released");
    }
}

// A package folder that fills up while a package streams in: the package's sink gives the
// transfer up there, and neither the package nor its temporary file is left.
TEST_F(PackageDownload, PackageThatCannotBeWrittenWholeLeavesNoFile) {
    // A 64k drive mounted over the package folder. Without it the test is skipped with the drive's
    // reason.
    const TSmallDrive drive(Ws.Host(PackageFolder), "64k");
    if (!drive.Mounted())
        GTEST_SKIP() << drive.Reason();
    ServePage(Link("a.vnp") + Link("b.vnp"));
    // A 1 MiB body cannot fit, so a write fails midway through the stream.
    Server.Answer("/list/a.vnp", GeneratedResponse("200 OK", 1 << 20));
    ServePackage("b.vnp", "B");
    EXPECT_EQ(Download(Source(ListingAddress())),
              "Stream write error: D:\\V1\\VNP\\a.vnp: No space left on device");
    EXPECT_EQ(Ws.Names(PackageFolder), (Names{"veltrixupdate"}));
    // b.vnp is never requested after the write failure.
    EXPECT_EQ(Server.RequestedPaths(), (Names{"/list/", "/list/a.vnp"}));
    EXPECT_EQ(DialogLog.back(), "released");
}

TEST_F(PackageDownload, PackageOfAReadOnlyLeftoverNameCannotBeWritten) {
    Ws.WriteFile(PackageFolder + "a.vnp", "old");
    Ws.SetReadOnly(PackageFolder + "a.vnp", true); // survives the clean-up
    ServePage(Link("a.vnp"));
    ServePackage("a.vnp", "new");
    // The read-only leftover cannot be replaced by a fetched package; the create fails with this
    // message.
    EXPECT_EQ(Download(Source(ListingAddress())), "Cannot create file D:\\V1\\VNP\\a.vnp");
    // The old content stays.
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "a.vnp"), "old");
    EXPECT_EQ(DialogLog.back(), "released");
}

// ---- Local package folder ---------------------------------------------------------------------

TEST_F(PackageDownload, PageFailureWithDirTextCopiesFromTheLocalFolder) {
    Server.Answer("/list/", CannedResponse("404 Not Found", "gone"));
    Ws.WriteFile(CheckerFolder + "pkgs\\x.vnp", "X");
    // y.tar is not copied because the local folder holds a .vnp.
    Ws.WriteFile(CheckerFolder + "pkgs\\y.tar", "Y");
    // A read-only source: its copy in the package folder comes out writable.
    Ws.SetReadOnly(CheckerFolder + "pkgs\\x.vnp", true);
    // A read-only leftover of the same name would survive the clean-up; it is overwritten.
    Ws.WriteFile(PackageFolder + "x.vnp", "old");
    Ws.SetReadOnly(PackageFolder + "x.vnp", true);

    EXPECT_EQ(Download(Source(ListingAddress(), "pkgs")), "");

    EXPECT_EQ(Ws.Names(PackageFolder), (Names{"veltrixupdate", "x.vnp"}));
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "x.vnp"), "X");
    // The read-only flag of neither the source nor the replaced file carries over to the copy.
    EXPECT_FALSE(Ws.IsReadOnly(PackageFolder + "x.vnp"));
    // Local copies show their full source path in the dialog, not just the bare name.
    EXPECT_EQ(DialogLog, (Names{"cursor busy", "label " + ListingAddress(), "show",
                                "label C:\\checker\\pkgs\\x.vnp", "cursor default", "released"}));
}

TEST_F(PackageDownload, TarFilesAreCopiedWhenTheLocalFolderHasNoVnp) {
    // Written out of order; Ws.Names lists them sorted either way.
    Ws.WriteFile(CheckerFolder + "pkgs\\b.tar", "B");
    Ws.WriteFile(CheckerFolder + "pkgs\\a.tar", "A");
    // A Dir text with a trailing backslash works just as "pkgs" does.
    EXPECT_EQ(Download(Source("", "pkgs\\")), "");
    EXPECT_EQ(Ws.Names(PackageFolder), (Names{"a.tar", "b.tar", "veltrixupdate"}));
}

TEST_F(PackageDownload, EmptyDirTextMeansTheCheckersOwnFolder) {
    // With an empty Dir text, tar files are taken from the checker folder itself.
    Ws.WriteFile(CheckerFolder + "c.tar", "C");
    EXPECT_EQ(Download(Source("", "")), "");
    EXPECT_EQ(Ws.ReadFile(PackageFolder + "c.tar"), "C");
}

// ---- The visible command ----------------------------------------------------------------------

TEST_F(PackageDownload, NoSelectedRowOnlyDisconnects) {
    // A disconnect alone: the package folder is not even created, no dialog is made, and no
    // request is sent.
    EXPECT_TRUE(UpdateCommand(std::nullopt));
    EXPECT_FALSE(Ws.Exists(PackageFolder));
    EXPECT_TRUE(Shell.Opened.empty());
    EXPECT_TRUE(Dialogs.Boxes().empty());
    EXPECT_TRUE(DialogLog.empty());
    EXPECT_TRUE(Server.RequestedPaths().empty());
}

TEST(DownloadSource, TakenFromTheRow) {
    // The Dir node's owner, freed through TComponentDeleter when the test ends.
    std::unique_ptr<TAdvXML, TComponentDeleter> entry(new TAdvXML(nullptr));
    // One Dir node, reused by the cases with a node, with its value reset on each pass.
    TAdvXML* dir = entry->AddTag("Dir");
    const struct {
        const char* name;
        TAdvXML* attached;
        const char* dirValue;
        std::optional<std::string> dirText;
    } cases[] = {
        {"no node", nullptr, "", std::nullopt},
        {"node without text", dir, "", std::string()},
        {"node with text", dir, "pkgs\\", std::string("pkgs\\")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the value also runs in the "no node" case, where the node is not attached.
        dir->SetValue(c.dirValue);
        checker::TInstallationRow row;
        for (const char* text : {"2.1.0.1", "K1", "msg", "http://h/u/", "D:\\V1\\", "", "", "", ""})
            row.SubItems.Add(text);
        // The Dir node is attached as the object of the download-address sub-item; nullptr leaves
        // the row without one.
        row.SubItems.SetObjects(checker::siDownloadAddress, c.attached);
        const TDownloadSource source = DownloadSourceOf(row);
        EXPECT_EQ(source.InstallationFolder, "D:\\V1\\");
        EXPECT_EQ(source.Address, "http://h/u/");
        EXPECT_EQ(source.DirText, c.dirText);
    }
}

} // namespace

} // namespace veltrixtest
