// The road of one update, with the real programs on a drive-mapped workstation: the checker's
// window (in this process) finds the installation on drive D:, evaluates the manifest against the
// installation's Firebird database and reads its registration record; the operator selects the
// row and presses "Kiválasztott frissítés végrehajtása"; the checker prepares the package folder,
// records it in dirs.ini, copies the real installer into it, downloads the listed containers from
// the loopback server and starts the installer there. The installer, a process of its own,
// replaces the client from the client-carrying package, has the client make its backup and
// apply every package of both containers, shows the notes page after each pass and puts the
// *.new file in place. Its boxes and the notes window go to the dialog log, as nobody answers
// them.
//
// The listing page links two containers and one plain package: with containers on the page only
// they are fetched, so every package arrives inside a container, which takes the road through
// the download, the unpacking and one pass per container. The page's plain package must be left
// alone.
#include "checker/ufrmmain.h"
#include "gui/QtDialogs.h"
#include "gui/QtText.h"
#include "platform/IniFiles.h"
#include "platform/Processes.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Settings.h"
#include "support/qvFileVersion.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/packmaker/VersionedImage.h"
#include "tests/checker/ShownTexts.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TestWorkstation.h"
#include "tests/common/WindowWait.h"
#include "tests/e2e/RunningPrograms.h"
#include "tests/installer/InstallerWorkstation.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltrixtest;
using ::testing::ElementsAre;
using Names = std::vector<std::string>;

constexpr char CheckerProgramFile[] = "C:\\VeltrixCheck\\veltrixcheck";
constexpr char CheckerFolder[] = "C:\\VeltrixCheck\\";
constexpr char Installation[] = "D:\\Veltrix\\";
constexpr char PackageFolder[] = "D:\\Veltrix\\VNP\\";
constexpr char InstallerCopy[] = "D:\\Veltrix\\VNP\\veltrixupdate";
constexpr char ClientProgram[] = "D:\\Veltrix\\veltrixcli.exe";
constexpr char NotesPage[] = "D:\\Veltrix\\veltrixmanual\\update.html";
constexpr char Database[] = "D:\\Veltrix\\adat\\veltrix.fdb";
constexpr char DirsIni[] = "D:\\VeltrixAdat\\params\\dirs.ini";
// Not the default passphrase: both programs must take it from the settings file, which holds it
// in UTF-8, while the packages and the record are made with its CP1250 bytes.
constexpr char Passphrase[] = "e2e-csomagjelsz\xF3";
constexpr char PassphraseInSettings[] = "e2e-csomagjelsz\xC3\xB3";
const testbed::TVersionNumbers NewClient{2, 1, 0, 120};
const testbed::TRegistrationRecord Registration{"VX-2024-0042", "Alfa Kft.",
                                                "1111 Budapest, F\xF5 utca 1."};

// The shell of the road. Everything the checker opens is recorded; the file window that it
// opens on the package folder goes no further: a test machine has no file manager to show it.
// Every program start is handed to the platform's own desktop shell, which really starts the
// installer, detached, in the working folder the checker gives.
class TStartingShell : public TRecordingShell {
public:
    bool Open(const std::string& pathOrFile, const std::string& workingDir) override {
        TRecordingShell::Open(pathOrFile, workingDir);
        if (!platform::IsProgramFile(pathOrFile))
            return true;
        platform::SetShell(nullptr);
        const bool started = platform::Shell().Open(pathOrFile, workingDir);
        platform::SetShell(this);
        Started.push_back(started);
        return started;
    }

    std::vector<bool> Started;
};

// The update package whose Veltrixcli.exe member is the stand-in client of the new version,
// after a member that is unpacked and passed over.
std::string ClientCarryingPackage(const std::string& newClient) {
    return testbed::MakeTar({testbed::StoredMember("olvass.txt", "Az uj kliens.\r\n"),
                             testbed::CompressedMember("Veltrixcli.exe", newClient)},
                            Passphrase);
}

std::string PlainPackage(const std::string& script) {
    return testbed::MakeTar({testbed::CompressedMember("adat.sql", script)}, Passphrase);
}

class RoadOfOneUpdate : public ::testing::Test {
protected:
    RoadOfOneUpdate()
        : Workstation("CD", std::string("PackagePassphrase=") + PassphraseInSettings + "\n"),
          DialogLog("VELTRIX_DIALOG_LOG", InstallerLog()),
          DialogAnswers("VELTRIX_DIALOG_ANSWERS", std::nullopt),
          QtPlatform("QT_QPA_PLATFORM", "offscreen") {
        NewClientImage = testbed::ReadHostFile(StandInClient());
        testbed::RestampVersion(NewClientImage, NewClient);
        LayOutCheckerFolder();
        LayOutInstallation();
        ServePackages();
    }
    ~RoadOfOneUpdate() override {
        // A test that failed halfway leaves no installer running behind it.
        WaitUntilNoneRuns(Workstation.Host(InstallerCopy), 10s);
        Window.reset();
    }

    void LayOutCheckerFolder() {
        Workstation.WriteFile(std::string(CheckerFolder) + "veltrixcheck.xml", Manifest());
        fs::copy_file(VELTRIX_INSTALLER_PROGRAM,
                      Workstation.Host(std::string(CheckerFolder) + "veltrixupdate"));
    }

    // Entry 2.0 holds (id 7 is in LINK), entry 2.1.0.120 does not (id 9 is missing): only the
    // database tells them apart, as both leave the client version alone.
    std::string Manifest() const {
        return "<VeltrixCheck>\r\n"
               "<Verzio>2.0\r\n<Msg>Alapverzi\xF3</Msg>\r\n<Linkin>\r\n<ID>7</ID>\r\n</Linkin>\r\n"
               "</Verzio>\r\n"
               "<Verzio>2.1.0.120\r\n<Msg>\xDAj kliens \xE9s adatfriss\xEDt\xE9s</Msg>\r\n<url>" +
               Server.BaseAddress() +
               "csomagok/</url>\r\n<Linkin>\r\n<ID>#9(\xFAj modul)</ID>\r\n</Linkin>\r\n"
               "</Verzio>\r\n"
               "</VeltrixCheck>\r\n";
    }

    void LayOutInstallation() {
        const std::string folder = Installation;
        Workstation.Drives().WriteServerSettings(folder, Database);
        Workstation.Drives().CreateDatabase(Database, {7, 12});
        Workstation.Drives().WriteRegistration(folder, Registration, Passphrase);
        Workstation.InstallClient(ClientProgram, "2.0.9.999");
        Workstation.WriteFile(folder + "VeltrixMetaData.xml",
                              MetadataXml("D:\\VeltrixAdat", "\r\n"));
        Workstation.WriteFile(DirsIni, "[DIRS]\r\nBackup=D:\\Regi mentes\\\r\n");
        // Each update run of the stand-in client leaves a replacement file and the notes page.
        Workstation.WriteFile(folder + "veltrixcli.control",
                              "[Control]\nNewFiles=Leiras.TXT.NEW\nNotes=<p>Friss\xEDtve.</p>\n");
        Workstation.WriteFile(folder + "Leiras.TXT", "regi leiras");
        // What an earlier update left in the package folder.
        Workstation.WriteFile(std::string(PackageFolder) + "Veltrix.lnk", "shortcut");
        Workstation.WriteFile(std::string(PackageFolder) + "veltrixupdate", "an older installer");
        Workstation.WriteFile(std::string(PackageFolder) + "regi.tar", "stale package");
        Workstation.WriteFile(std::string(PackageFolder) + "maradek.txt", "leftover");
        Workstation.WriteFile(std::string(PackageFolder) + "ok\\elozo.tar", "applied long ago");
    }

    void ServePackages() {
        Server.Answer("/csomagok/",
                      CannedResponse("200 OK", "<html><body>\r\n"
                                               "<a href=\"a.vnp\">a.vnp</a><br>\r\n"
                                               "<a href=\"b%20k.vnp\">b k.vnp</a><br>\r\n"
                                               "<a href=\"kimarad.tar\">kimarad.tar</a>\r\n"
                                               "</body></html>\r\n"));
        const std::string first = testbed::MakeTar(
            {testbed::RawMember("01EXEUPD.tar", ClientCarryingPackage(NewClientImage)),
             testbed::RawMember("02alap.tar", PlainPackage("INSERT INTO LINK VALUES (9);\r\n"))},
            "");
        const std::string second = testbed::MakeTar(
            {testbed::RawMember("03kieg.tar", PlainPackage("UPDATE LINK SET LINKID = 13;\r\n"))},
            "");
        Server.Answer("/csomagok/a.vnp", CannedResponse("200 OK", first));
        Server.Answer("/csomagok/b%20k.vnp", CannedResponse("200 OK", second));
        Server.Answer("/csomagok/kimarad.tar", CannedResponse("200 OK", PlainPackage("-- no")));
    }

    // The list as the operator sees it: the columns after the caption's, row by row, in CP1250.
    std::vector<Names> Rows() const {
        std::vector<Names> rows;
        for (int i = 0; i < Window->ListView1->topLevelItemCount(); ++i) {
            Names row;
            for (int column = 1; column < Window->ListView1->columnCount(); ++column)
                row.push_back(FromQString(Window->ListView1->topLevelItem(i)->text(column)));
            rows.push_back(row);
        }
        return rows;
    }

    // The stand-in client's log, its host paths on drive D: shown as "D:/...".
    Names ClientLog() const { return veltrixtest::ClientLog(Workstation.Drives(), Installation); }
    std::string InstallerLog() const { return (Workstation.Root() / "dialogs.log").string(); }
    std::vector<TLoggedBox> InstallerBoxes() const {
        return platform::ReadDialogLog(InstallerLog());
    }
    // Where the installer had got to, for a failure message.
    std::string Progress() const {
        std::string text = "its boxes: " + LoggedBoxesText(InstallerLog()) + "; the client's log:";
        for (const std::string& line : ClientLog())
            text += " [" + line + "]";
        return text;
    }
    std::string DirsValue(const std::string& key) const {
        return platform::TIniFile(DirsIni).ReadString("DIRS", key, "<none>");
    }

    // What the operator does: starts the checker, which warns and checks at its first activation.
    void StartChecker() {
        Window = std::make_unique<Tfrmmain>(CheckerProgramFile);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get(), WindowSystemWaitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Window->ListView1->topLevelItemCount() > 0 && !Window->Checking(); },
            30000));
    }
    void SelectRowAndPressUpdate() {
        QTreeWidgetItem* row = Window->ListView1->topLevelItem(0);
        QTest::mouseClick(Window->ListView1->viewport(), Qt::LeftButton, {},
                          Window->ListView1->visualItemRect(row).center());
        ASSERT_TRUE(row->isSelected());
        ASSERT_TRUE(Window->BitBtn1->isEnabled());
        QTest::mouseClick(Window->BitBtn1, Qt::LeftButton);
    }

    LoopbackHttpServer Server;
    TTestWorkstation Workstation;
    TScopedEnv DialogLog;
    TScopedEnv DialogAnswers;
    TScopedEnv QtPlatform;
    // The installer's single-instance block lives in its runtime folder, away from every other
    // test's.
    TLoginSession Session;
    TRecordingDialogs CheckerBoxes;
    TStartingShell Shell;
    std::string NewClientImage;
    std::unique_ptr<Tfrmmain> Window;
};

TEST_F(RoadOfOneUpdate, CheckerPreparesDownloadsAndStartsTheInstallerWhichAppliesEverything) {
    StartChecker();
    EXPECT_THAT(CheckerBoxes.Texts(), ElementsAre(veltrixtest::checkertexts::CloseProgramsWarning));
    EXPECT_THAT(
        Rows(),
        ElementsAre(Names{"2.0.9.999", "2.1.0.120", "\xDAj kliens \xE9s adatfriss\xEDt\xE9s",
                          Server.BaseAddress() + "csomagok/", Installation, *Registration.SerialNo,
                          *Registration.Company, *Registration.CompanyAddress, ""}));

    SelectRowAndPressUpdate();

    // The checker's part: the containers fetched (the page's plain package left alone), the
    // file window opened on the package folder, the database closed, the installer started in
    // the package folder.
    EXPECT_THAT(Server.RequestedPaths(),
                ElementsAre("/csomagok/", "/csomagok/a.vnp", "/csomagok/b%20k.vnp"));
    EXPECT_EQ(Shell.Opened, (TOpened{{PackageFolder, ""}, {InstallerCopy, PackageFolder}}));
    ASSERT_THAT(Shell.Started, ElementsAre(true));
    EXPECT_FALSE(Window->IBDatabase1.Connected());
    EXPECT_FALSE(Window->BitBtn1->isEnabled());
    EXPECT_EQ(DirsValue("Update"), PackageFolder);

    ASSERT_TRUE(WaitUntilNoneRuns(Workstation.Host(InstallerCopy), 60s))
        << "the installer did not end within a minute; " << Progress();

    // The installer's part. The client was replaced first, so the backup ran once, with the new
    // client, and every update run too; each container was a pass of its own, each ending with
    // the notes page, which was deleted after it was shown.
    TqvFileVersion version;
    ASSERT_TRUE(version.ReadFromFile(ClientProgram));
    EXPECT_EQ(version.FourPartVersion(), "2.1.0.120");
    EXPECT_TRUE(Workstation.ReadFile(ClientProgram) == NewClientImage)
        << "the client is not the packaged one";
    EXPECT_THAT(ClientLog(),
                ElementsAre("backup 2.1.0.120", "update D:/Veltrix/VNP/01EXEUPD.tar 2.1.0.120",
                            "update D:/Veltrix/VNP/02alap.tar 2.1.0.120",
                            "update D:/Veltrix/VNP/03kieg.tar 2.1.0.120"));
    EXPECT_THAT(InstallerBoxes(),
                ElementsAre(TLoggedBox{"notes", NotesPage}, TLoggedBox{"notes", NotesPage}));
    EXPECT_FALSE(Workstation.Exists(NotesPage));
    EXPECT_EQ(Workstation.ReadFile(std::string(Installation) + "Leiras.TXT"), "new Leiras.TXT.NEW");
    EXPECT_FALSE(Workstation.Exists(std::string(Installation) + "Leiras.TXT.NEW"));

    // Applied packages went to ok\ and were deleted there; the containers are gone; what the
    // checker's preparation keeps stays, and the installer is the one the checker copied in.
    EXPECT_THAT(Workstation.Names(PackageFolder),
                ElementsAre("Veltrix.lnk", "ok/", "veltrixupdate"));
    EXPECT_THAT(Workstation.Names(std::string(PackageFolder) + "ok\\"), ElementsAre());
    EXPECT_EQ(Workstation.ReadFile(std::string(PackageFolder) + "Veltrix.lnk"), "shortcut");
    EXPECT_TRUE(Workstation.ReadFile(InstallerCopy) ==
                testbed::ReadHostFile(VELTRIX_INSTALLER_PROGRAM));
    EXPECT_EQ(DirsValue("Update"), PackageFolder);
    EXPECT_EQ(DirsValue("Backup"), "");
}

} // namespace
