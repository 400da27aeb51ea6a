// The checker's main window driven for real on prepared workstations: what the list shows after
// a check, the warning, the re-check, the notes pane, a missing manifest, cancelling the search,
// the download button's rule and the clean-up at the end; on a desktop, the search dialog on the
// screen before the walk goes on, the form's font in every control and the list's height.
#include "checker/ufrmmain.h"
#include "checker/ufrmprocess.h"
#include "gui/FormFont.h"
#include "gui/QtText.h"
#include "gui/WebBrowser.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "tests/checker/CheckerWorkstation.h"
#include "tests/common/ModalLoop.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/ScreenGrab.h"
#include "tests/common/WindowWait.h"

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

namespace veltrixtest {

namespace {

using testbed::TRegistrationRecord;
using testbed::TVersionNumbers;
using ::testing::ElementsAre;
using TRowTexts = std::vector<std::string>;

// The only box text expected when the window is really activated for the first time; it is
// compared byte for byte.
const char* const Warning =
    "Az \"OK\" gomb lenyom\xE1sa el\xF5tt minden Veltrix programb\xF3l l\xE9pjen ki!";

// Entries decided by the client version alone, so the rows need no database: clients below 2.1
// get the first entry, the others satisfy both.
const char* const Manifest = "<VeltrixCheck>\r\n"
                             "<Verzio>2.1\r\n"
                             "<MinBuild>2.1</MinBuild>\r\n"
                             "<Msg>Friss\xEDt\xE9s kell</Msg>\r\n"
                             "<url>http://update.example/2.1/</url>\r\n"
                             "</Verzio>\r\n"
                             "<Verzio>K-7\r\n"
                             "</Verzio>\r\n"
                             "</VeltrixCheck>\r\n";

// Three registrations, some with non-ASCII bytes, so the rows show the archive texts reach the
// list unchanged.
const TRegistrationRecord Alfa{"VX-1", "Alfa Kft.", "1111 Budapest"};
const TRegistrationRecord Beta{"VX-2", "B\xE9ta Bt.", "6720 Szeged"};
const TRegistrationRecord Gamma{"VX-3", "Gamma Zrt.", "9021 Gy\xF5r"};
const TVersionNumbers Current{2, 1, 0, 108};
const TVersionNumbers Older{2, 0, 9, 999};

// The expected row for a client meeting every entry: the three evaluation columns and the last
// column stay empty.
TRowTexts UpToDate(const std::string& version, const std::string& folder,
                   const TRegistrationRecord& r) {
    return {version, "", "", "", folder, *r.SerialNo, *r.Company, *r.CompanyAddress, ""};
}
// The expected row for the Older client: its version, then the first manifest entry's 2.1, message
// and download address as the Manifest text holds them.
TRowTexts NeedsUpdate(const std::string& folder, const TRegistrationRecord& r) {
    return {"2.0.9.999",
            "2.1",
            "Friss\xEDt\xE9s kell",
            "http://update.example/2.1/",
            folder,
            *r.SerialNo,
            *r.Company,
            *r.CompanyAddress,
            ""};
}
// The expected row for a folder whose client version cannot be read: "?" and no evaluation texts,
// with the registration still filled in.
TRowTexts Unreadable(const std::string& folder, const TRegistrationRecord& r) {
    return {"?", "", "", "", folder, *r.SerialNo, *r.Company, *r.CompanyAddress, ""};
}

// Every window test starts from drives C and D with the two-entry manifest written; the destructor
// puts the plain event pump back because DuringSearch installs hooks capturing the test's locals.
class CheckerWindow : public ::testing::Test {
protected:
    explicit CheckerWindow(const std::string& drives = "CD") : Workstation(drives) {
        Workstation.WriteManifest(std::string(Manifest));
    }
    ~CheckerWindow() override { platform::SetMessagePump(DefaultPump); }

    // Made on first use, so a test can prepare files and settings before the constructor reads
    // them, and can get a new window after Form.reset().
    Tfrmmain& Window() {
        if (!Form)
            Form = std::make_unique<Tfrmmain>(TCheckerWorkstation::CheckerProgram);
        return *Form;
    }
    // Runs the check by calling FormActivate directly under platform::RunGuarded; a second call
    // runs a full new check, as the notes test relies on.
    void Check() {
        platform::RunGuarded([this] { Window().FormActivate(nullptr); });
    }
    // Looks the button up by object name and clicks it through Qt's mouse events rather than
    // calling its handler.
    void Click(const char* button) {
        QTest::mouseClick(Window().findChild<QPushButton*>(button), Qt::LeftButton);
    }

    // What the operator sees: the nine columns after the caption's, row by row, in CP1250.
    std::vector<TRowTexts> Rows() {
        // Column 0 holds the caption and is left out, so each row's indexes match the checker::si
        // column constants that Folders uses.
        QTreeWidget* list = Window().findChild<QTreeWidget*>("ListView1");
        std::vector<TRowTexts> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            TRowTexts row;
            for (int column = 1; column < list->columnCount(); ++column)
                row.push_back(FromQString(list->topLevelItem(i)->text(column)));
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<std::string> Folders() {
        std::vector<std::string> folders;
        for (const TRowTexts& row : Rows())
            folders.push_back(row[checker::siFolder]);
        return folders;
    }
    // -1 when nothing is selected; with several selected, the first in Qt's selection list counts.
    int SelectedIndex() {
        QTreeWidget* list = Window().findChild<QTreeWidget*>("ListView1");
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
    }
    // Runs `hook` inside every message processing of the search, before the waiting messages.
    // The search hands messages over after every entry, so the hook runs however quickly this
    // machine walks the few folders of a test.
    void DuringSearch(std::function<void()> hook) {
        Window().SetSearchPacing(std::chrono::steady_clock::duration::zero());
        // The hook is copied into the lambda, so it outlives this call; it runs before the queued
        // events are processed.
        platform::SetMessagePump([hook] {
            hook();
            QCoreApplication::processEvents();
        });
    }

    // The pump the fixture restores at the end: Qt's event processing with nothing around it.
    static void DefaultPump() { QCoreApplication::processEvents(); }

    TCheckerWorkstation Workstation;
    TRecordingDialogs Dialogs;
    // Declared last, so the window is destroyed before the recording dialogs and the workstation
    // it works with.
    std::unique_ptr<Tfrmmain> Form;
};

class CheckerWindowOnFourDrives : public CheckerWindow {
protected:
    // Drives A and B exist here so the test shows that installations on them are not listed.
    CheckerWindowOnFourDrives() : CheckerWindow("ABCD") {}
};

TEST_F(CheckerWindowOnFourDrives, ListsEveryInstallationInWalkOrder) {
    const auto& drives = Workstation.Drives();
    Workstation.AddInstallation("A:\\", Current, Alfa);
    Workstation.AddInstallation("B:\\Veltrix\\", Current, Alfa);
    Workstation.AddInstallation("C:\\", Current, Alfa);
    Workstation.AddInstallation("C:\\Veltrix\\", Older, Beta);
    Workstation.AddInstallation("C:\\Veltrix\\Bels\xF5\\", std::nullopt, Gamma);
    Workstation.AddInstallation("C:\\.rejtett\\Veltrix\\", Current, Alfa);
    // Only server settings: no row, but its subfolders are searched.
    drives.WriteServerSettings("C:\\Csak ini\\", "");
    Workstation.AddInstallation("C:\\Csak ini\\Alatta\\", Current, Beta);
    // A folder named xml.tar is no archive.
    drives.WriteServerSettings("C:\\Mappa\\", "");
    drives.MakeFolder("C:\\Mappa\\xml.tar\\");
    // Windows names ignore letter case.
    drives.WriteFile("C:\\Kis\\VELTRIXSRV.INI", "[SYSTEM]\r\n");
    drives.WriteRegistrationArchive("C:\\Kis\\XML.TAR", Gamma);
    Workstation.AddInstallation("D:\\\xDCgyf\xE9l\\", Current, Gamma);

    Check();

    EXPECT_THAT(Rows(),
                ElementsAre(UpToDate("2.1.0.108", "C:\\", Alfa),
                            UpToDate("2.1.0.108", "C:\\Csak ini\\Alatta\\", Beta),
                            Unreadable("C:\\Kis\\", Gamma), NeedsUpdate("C:\\Veltrix\\", Beta),
                            Unreadable("C:\\Veltrix\\Bels\xF5\\", Gamma),
                            UpToDate("2.1.0.108", "D:\\\xDCgyf\xE9l\\", Gamma)));
    // The first row is selected after the check, and no box is shown for any folder.
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_TRUE(Dialogs.Boxes().empty());
}

TEST_F(CheckerWindow, DamagedArchiveEndsItsDriveWhileLaterDrivesAreSearched) {
    Workstation.AddInstallation("C:\\Elso\\", Current, Alfa);
    Workstation.AddInstallation("C:\\Hibas\\", Older, Beta);
    // 3000 bytes of 'x' written over the archive AddInstallation made, so reading the registration
    // fails.
    Workstation.WriteFile("C:\\Hibas\\xml.tar", std::string(3000, 'x'));
    Workstation.AddInstallation("C:\\Hibas\\Belul\\", Current, Gamma);
    Workstation.AddInstallation("C:\\Zulu\\", Current, Gamma);
    Workstation.AddInstallation("D:\\Masik\\", Current, Gamma);

    Check();

    const TRowTexts damaged = {"2.0.9.999",
                               "2.1",
                               "Friss\xEDt\xE9s kell",
                               "http://update.example/2.1/",
                               "C:\\Hibas\\",
                               "",
                               "",
                               "",
                               ""};
    EXPECT_THAT(Rows(), ElementsAre(UpToDate("2.1.0.108", "C:\\Elso\\", Alfa), damaged,
                                    UpToDate("2.1.0.108", "D:\\Masik\\", Gamma)));
    EXPECT_TRUE(Dialogs.Boxes().empty());
}

// The settings file is UTF-8; the records were made, and the logins are checked, with the texts'
// CP1250 bytes.
TEST_F(CheckerWindow, TextSettingsReachTheRecordAndTheConnectionInCp1250) {
    // The settings file holds these texts as UTF-8 bytes.
    Workstation.UseSettings("DatabaseUser=\xC3\xA1rv\nDatabasePassword=\xE2\x82\xAC\xC5\x91\n"
                            "PackagePassphrase=jelsz\xC3\xB3\n");
    Workstation.Drives().WriteServerSettings("C:\\Elso\\", "");
    // The archive is packed with the passphrase's CP1250 bytes, so the row shows Alfa's texts only
    // if the UTF-8 setting was converted before use.
    Workstation.Drives().WriteRegistration("C:\\Elso\\", Alfa, "jelsz\xF3");
    Workstation.Drives().WriteClientProgram("C:\\Elso\\", Current);

    Check();

    EXPECT_THAT(Rows(), ElementsAre(UpToDate("2.1.0.108", "C:\\Elso\\", Alfa)));
    // The connection gets the converted login, in this order, with the WIN1250 character set.
    EXPECT_THAT(Window().IBDatabase1.Params(),
                ElementsAre("user_name=\xE1rv", "password=\x80\xF5", "lc_ctype=WIN1250"));
}

// Each setting in turn is the only one in the file; a character outside CP1250 makes the window's
// constructor throw ESettingsError whose message names that setting.
TEST_F(CheckerWindow, ATextSettingOutsideCp1250IsRefusedBeforeTheWindowWorks) {
    for (const char* setting : {"PackagePassphrase", "DatabaseUser", "DatabasePassword"}) {
        Workstation.UseSettings(std::string(setting) + "=\xD0\x96\n"); // Cyrillic
        try {
            Tfrmmain window(TCheckerWorkstation::CheckerProgram);
            // Reaching this line means the constructor accepted the text.
            ADD_FAILURE() << setting << " taken";
        } catch (const platform::ESettingsError& e) {
            EXPECT_THAT(e.Message(), ::testing::HasSubstr(std::string("setting ") + setting))
                << setting;
        }
    }
}

// A real show and activation run the warning and then the check; the wait ends once rows are there
// and the check has finished.
TEST_F(CheckerWindow, WarnsOnceAtTheFirstActivationAndRechecksWithoutIt) {
    Workstation.AddInstallation("C:\\Elso\\", Current, Alfa);
    Tfrmmain& window = Window();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, WindowSystemWaitMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Rows().empty() && !window.Checking(); }, WindowSystemWaitMs));
    EXPECT_THAT(Dialogs.Texts(), ElementsAre(Warning));
    EXPECT_THAT(Folders(), ElementsAre("C:\\Elso\\"));

    // Another window takes the focus and gives it back: no second check.
    Workstation.AddInstallation("C:\\Masodik\\", Current, Beta);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, WindowSystemWaitMs));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, WindowSystemWaitMs));
    // Lets any check the reactivation might start run before the rows are read.
    QCoreApplication::processEvents();
    EXPECT_THAT(Folders(), ElementsAre("C:\\Elso\\"));

    // Disabled first, so the re-check is seen to enable it again; the click re-checks, finds the
    // new folder and shows no second warning.
    window.BitBtn1->setEnabled(false);
    Click("button2");
    EXPECT_THAT(Folders(), ElementsAre("C:\\Elso\\", "C:\\Masodik\\"));
    EXPECT_THAT(Dialogs.Texts(), ElementsAre(Warning));
    EXPECT_TRUE(window.BitBtn1->isEnabled());
}

// The warning held open as a person reads it, while the window loses and regains the focus
// behind it: nothing of the check runs meanwhile, and it runs once, after the answer.
TEST_F(CheckerWindow, NothingOfTheCheckRunsWhileTheWarningIsOpen) {
    Workstation.AddInstallation("C:\\Elso\\", Current, Alfa);
    Tfrmmain& window = Window();
    // Starts true, so the test also fails if the box was never held open and the hook never ran.
    bool searchedBehindTheWarning = true;
    QWidget other;
    // While the box is open, focus leaves for another window and comes back, each time with time
    // for events; any row or visible search dialog then counts as a check run behind the warning.
    Dialogs.HoldEachBoxOpen([&](const TRecordedBox&) {
        other.show();
        other.activateWindow();
        RunModalLoopFor(PersonReadsTheBox);
        window.activateWindow();
        RunModalLoopFor(PersonReadsTheBox);
        searchedBehindTheWarning =
            window.RowCount() > 0 || (window.FFindForm && window.FFindForm->isVisible());
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, WindowSystemWaitMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Rows().empty() && !window.Checking(); }, WindowSystemWaitMs));
    // One more pause after the check, so a late second check would still show in the texts or rows
    // below.
    RunModalLoopFor(PersonReadsTheBox);

    EXPECT_FALSE(searchedBehindTheWarning);
    EXPECT_THAT(Dialogs.Texts(), ElementsAre(Warning));
    EXPECT_THAT(Folders(), ElementsAre("C:\\Elso\\"));
}

// A check that finds its manifest gone shows the open error, clears the earlier check's rows and
// leaves BitBtn1 disabled; a later click with the manifest back works as normal.
TEST_F(CheckerWindow, MissingManifestShowsTheErrorAndSearchesNothing) {
    Workstation.AddInstallation("C:\\Elso\\", Current, Alfa);
    Check();
    ASSERT_EQ(Rows().size(), 1u);
    Workstation.WriteManifest(std::nullopt);
    // Disabled beforehand so the test sees that the failing check does not enable it.
    Window().BitBtn1->setEnabled(false);

    Click("button2");

    EXPECT_THAT(Dialogs.Texts(),
                ElementsAre("Cannot open file C:\\VeltrixCheck\\veltrixcheck.xml."));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(SelectedIndex(), -1);
    EXPECT_FALSE(Window().BitBtn1->isEnabled());
    // The operator can try again once the manifest is back.
    Workstation.WriteManifest(std::string(Manifest));
    Click("button2");
    EXPECT_THAT(Folders(), ElementsAre("C:\\Elso\\"));
    EXPECT_TRUE(Window().BitBtn1->isEnabled());
}

// Page and Msg set to std::nullopt mean no notes page file and no Msg element; MemoLines are the
// memo's non-empty lines.
struct TNotesCase {
    const char* Name;
    std::optional<std::string> Page;
    std::optional<std::string> Msg;
    bool BrowserInFront;
    std::vector<std::string> MemoLines;
};

class NotesPane : public CheckerWindow, public ::testing::WithParamInterface<TNotesCase> {};

TEST_P(NotesPane, ShowsThePageElseTheManifestsNotes) {
    const TNotesCase& c = GetParam();
    Workstation.WriteNotesPage(c.Page);
    // The manifest holds at most a Msg and no version entries, so only the notes differ between
    // cases.
    std::string manifest = "<VeltrixCheck>\r\n";
    if (c.Msg)
        manifest += "<Msg>" + *c.Msg + "</Msg>\r\n";
    Workstation.WriteManifest(manifest + "</VeltrixCheck>\r\n");

    Check();

    auto* pane = Window().findChild<QStackedWidget*>("NotesPane");
    auto* browser = Window().findChild<TWebBrowser*>("WebBrowser1");
    auto* memo = Window().findChild<QPlainTextEdit*>("Memo1");
    EXPECT_EQ(pane->currentWidget() == browser, c.BrowserInFront);
    if (c.BrowserInFront) {
        // With a page, the browser shows veltrixcheck.htm in the checker folder; without one, it
        // is in front with no location.
        const std::string page =
            c.Page ? std::string(TCheckerWorkstation::CheckerFolder) + "veltrixcheck.htm" : "";
        EXPECT_EQ(browser->LocationPath(), page);
    }
    std::vector<std::string> lines;
    // Empty parts are skipped, so trailing line breaks do not count.
    for (const QString& line : memo->toPlainText().split('\n', Qt::SkipEmptyParts))
        lines.push_back(FromQString(line));
    EXPECT_EQ(lines, c.MemoLines);
    EXPECT_TRUE(Dialogs.Boxes().empty());
}

// The literal backslash-n and backslash-N in Msg both start a new memo line; a page wins over Msg
// and leaves the memo empty, and with neither the blank browser stays in front.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotesPane,
    ::testing::Values(
        TNotesCase{"PageWinsOverMsg", "<p>Tudnival\xF3k</p>", "Els\xF5\\nM\xE1sodik", true, {}},
        TNotesCase{"MsgLinesInTheMemo",
                   std::nullopt,
                   "Els\xF5\\nM\xE1sodik\\NHarmadik",
                   false,
                   {"Els\xF5", "M\xE1sodik", "Harmadik"}},
        TNotesCase{"NeitherKeepsTheBlankBrowser", std::nullopt, std::nullopt, true, {}}),
    [](const auto& info) { return info.param.Name; });

// The second manifest has no Msg; the memo stays in front with the first text, its backslash-n
// turned into a real line break.
TEST_F(CheckerWindow, NotesPaneKeepsItsTextWhenTheNextManifestHasNone) {
    Workstation.WriteManifest(std::string("<VeltrixCheck>\r\n<Msg>Egy\\nKett\xF5</Msg>\r\n"
                                          "</VeltrixCheck>\r\n"));
    Check();
    Workstation.WriteManifest(std::string("<VeltrixCheck>\r\n</VeltrixCheck>\r\n"));
    Check();
    auto* memo = Window().findChild<QPlainTextEdit*>("Memo1");
    EXPECT_EQ(Window().findChild<QStackedWidget*>("NotesPane")->currentWidget(), memo);
    EXPECT_EQ(FromQString(memo->toPlainText()), "Egy\nKett\xF5");
}

TEST_F(CheckerWindow, CancelKeepsTheRowsFoundAndSearchesNoFurther) {
    Workstation.AddInstallation("C:\\Elso\\", Current, Alfa);
    Workstation.AddInstallation("C:\\Masodik\\", Current, Beta);
    Workstation.AddInstallation("D:\\Harmadik\\", Current, Gamma);
    DuringSearch([this] {
        // Form exists by now: DuringSearch made the window through Window().
        if (Form->RowCount() == 1 && Form->FFindForm)
            QTest::mouseClick(Form->FFindForm->Button1, Qt::LeftButton);
    });

    Check();

    EXPECT_THAT(Folders(), ElementsAre("C:\\Elso\\"));
    EXPECT_EQ(SelectedIndex(), 0);
}

// The hook calls Button2Click directly, past the disabled button, at every hand-over while one row
// exists; no second check starts, each folder is listed once, and the button is enabled again
// afterwards.
TEST_F(CheckerWindow, SecondCheckIsNotStartedInsideARunningOne) {
    Workstation.AddInstallation("C:\\Elso\\", Current, Alfa);
    Workstation.AddInstallation("C:\\Masodik\\", Current, Beta);
    bool buttonWasEnabled = true;
    DuringSearch([&] {
        if (Form->RowCount() != 1)
            return;
        buttonWasEnabled = Form->button2->isEnabled();
        Form->Button2Click(Form->button2);
    });

    Check();

    EXPECT_FALSE(buttonWasEnabled);
    EXPECT_THAT(Folders(), ElementsAre("C:\\Elso\\", "C:\\Masodik\\"));
    EXPECT_TRUE(Window().button2->isEnabled());
}

// Row 0 (Older) has a download address and row 1 (Current) has none; button4 follows the current
// row.
TEST_F(CheckerWindow, Button4IsEnabledExactlyForARowWithADownloadAddress) {
    Workstation.AddInstallation("C:\\Elso\\", Older, Alfa);
    Workstation.AddInstallation("C:\\Masodik\\", Current, Beta);
    Check();
    QPushButton* button4 = Window().button4;
    QTreeWidget* list = Window().ListView1;
    ASSERT_EQ(SelectedIndex(), 0);
    EXPECT_TRUE(button4->isEnabled());
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_FALSE(button4->isEnabled());
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(button4->isEnabled());
    // A deselection is decided by the row that loses the selection.
    list->clearSelection();
    // Stays enabled because the row losing the selection, row 0, has an address.
    EXPECT_TRUE(button4->isEnabled());
    EXPECT_FALSE(button4->isVisible());

    // A check that finds nothing selects nothing and leaves the button as it was.
    Workstation.Remove("C:\\Elso\\");
    Workstation.Remove("C:\\Masodik\\");
    Check();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(button4->isEnabled());
}

TEST_F(CheckerWindow, CaptionCarriesTheProgramsOwnVersion) {
    // The checker program the workstation provides carries version data shown as "1.0.0 (56)"; a
    // program file without version data gives the caption alone.
    EXPECT_EQ(FromQString(Window().windowTitle()), "Veltrix update - 1.0.0 (56)");
    Workstation.WriteFile("C:\\Masik\\veltrixcheck.exe", "MZ no version");
    Tfrmmain unversioned("C:\\Masik\\veltrixcheck.exe");
    EXPECT_EQ(FromQString(unversioned.windowTitle()), "Veltrix update");
}

// Column 0 has an empty caption; column 4 is fixed at one pixel, column 9 has zero width and
// column 8 stretches; of Panel1's buttons only two are visible, and BitBtn1 is bold.
TEST_F(CheckerWindow, ShowsTheTenColumnsAndOnlyTheTwoMainCommands) {
    Tfrmmain& window = Window();
    window.show();
    QTreeWidget* list = window.ListView1;
    std::vector<std::string> captions;
    for (int i = 0; i < list->columnCount(); ++i)
        captions.push_back(FromQString(list->headerItem()->text(i)));
    EXPECT_THAT(captions,
                ElementsAre("", "Exe verzi\xF3", "Konfig verzi\xF3", "\xDCzenet", "Url",
                            "\xDAtvonal", "SerialNo", "Felhaszn\xE1l\xF3", "C\xEDm", "file"));
    QHeaderView* header = list->header();
    EXPECT_EQ(header->sectionSize(4), 1);
    EXPECT_EQ(header->sectionResizeMode(4), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionSize(9), 0);
    EXPECT_EQ(header->sectionResizeMode(8), QHeaderView::Stretch);
    std::vector<std::string> shown;
    for (QPushButton* button : window.Panel1->findChildren<QPushButton*>())
        if (button->isVisible())
            shown.push_back(FromQString(button->text()));
    EXPECT_THAT(
        shown, ::testing::UnorderedElementsAre("Kiv\xE1lasztott friss\xEDt\xE9s v\xE9grehajt\xE1sa",
                                               "Verzi\xF3 ellen\xF5rz\xE9s \xFAjra"));
    EXPECT_TRUE(window.BitBtn1->font().bold());
}

// The window's destructor deletes C:\temp\vchk.html but keeps its folder; a second window with
// nothing to delete shows no box.
TEST_F(CheckerWindow, DestroyingTheWindowDeletesTheTemporaryReport) {
    Workstation.WriteFile("C:\\temp\\vchk.html", "<html></html>");
    Window();
    Form.reset();
    EXPECT_FALSE(platform::FileExists("C:\\temp\\vchk.html"));
    EXPECT_TRUE(platform::DirectoryExists("C:\\temp\\"));
    // Nothing to delete is no error either.
    Window();
    Form.reset();
    EXPECT_TRUE(Dialogs.Boxes().empty());
}

// ---- As on a desktop: run offscreen and under a window manager -------------------------------

TEST_F(CheckerWindow, SearchDialogIsOnTheScreenWithItsTextsBeforeTheWalkGoesOn) {
    Workstation.AddInstallation("C:\\Regi\\", Older, Alfa);
    Tfrmmain& window = Window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WindowSystemWaitMs));
    // The state of the dialog at the walk's first message processing, before it processes
    // anything: what the operator has seen until then.
    bool seen = false;
    bool exposed = false;
    int captionPixels = -1;
    DuringSearch([&] {
        // Only the first hand-over is examined; later ones return at once.
        if (seen)
            return;
        seen = true;
        auto* dialog = window.findChild<Tfrmfindfile*>("frmfindfile");
        ASSERT_NE(dialog, nullptr);
        // A dialog without a native window handle counts as not exposed.
        exposed = dialog->windowHandle() && dialog->windowHandle()->isExposed();
        // Where the screen cannot be grabbed the image is null and the count stays -1; the count
        // is checked only on an X screen.
        const QImage screen = GrabFromScreen(dialog);
        // Dark pixels inside Button1, 4 pixels in from each edge so its frame is not counted; more
        // than 10 means its caption was painted.
        if (!screen.isNull())
            captionPixels = DarkPixels(screen, dialog->Button1->geometry().adjusted(4, 4, -4, -4));
    });
    Check();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(exposed) << "the search dialog was not exposed when the walk began";
    if (OnXScreen()) {
        EXPECT_GT(captionPixels, 10) << "\"Megsz\xE1k\xEDt\xE1s\" was not painted on the screen";
    }
    // The walk still finds the one installation after the hook has run.
    EXPECT_EQ(Folders(), (std::vector<std::string>{"C:\\Regi\\"}));
}

TEST_F(CheckerWindow, EveryControlTakesTheFormsFont) {
    Tfrmmain& window = Window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WindowSystemWaitMs));
    const QFontInfo form(FormFont());
    // Every control below must show this family at 8 points.
    ASSERT_EQ(form.pointSize(), 8);
    QList<QWidget*> controls = window.findChildren<QWidget*>();
    for (QWidget* control : controls) {
        // Panel1 and everything in it are left out, its bold button being checked at the end;
        // controls in dialog windows are skipped too.
        if (control == window.Panel1 || window.Panel1->isAncestorOf(control) ||
            qobject_cast<QDialog*>(control->window()) != nullptr)
            continue;
        const QFontInfo shown(control->font());
        EXPECT_EQ(shown.family(), form.family())
            << control->metaObject()->className() << " " << control->objectName().toStdString();
        EXPECT_EQ(shown.pointSize(), 8)
            << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
    // The button bar keeps its bold captions in the same face.
    EXPECT_EQ(QFontInfo(window.BitBtn1->font()).family(), form.family());
    EXPECT_TRUE(window.BitBtn1->font().bold());
}

TEST_F(CheckerWindow, ListIs161HighAboveTheBlackSplitter) {
    Tfrmmain& window = Window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WindowSystemWaitMs));
    // 862 by 386 is the designed size the pixel positions below rely on.
    EXPECT_EQ(window.size(), QSize(862, 386));
    EXPECT_EQ(window.ListView1->height(), 161);
    auto* splitter = window.findChild<QSplitter*>("Splitter1");
    ASSERT_NE(splitter, nullptr);
    QSplitterHandle* handle = splitter->handle(1);
    // The handle's drawn bar is 2 pixels high and starts at y 161, just below the list's 161
    // pixels.
    const QRect bar = handle->contentsRect();
    EXPECT_EQ(bar.height(), 2);
    EXPECT_EQ(handle->mapTo(&window, bar.topLeft()).y(), 161);
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitVCursor);
    // Black across the bar, and not beyond it: the list's last line and the pane's first keep
    // their own colours.
    const QImage shown = window.grab().toImage();
    // The middle column of the window is sampled, away from any edge.
    const int x = window.width() / 2;
    // Rows 161 and 162 are the bar; rows 160 and 163 belong to the list and the notes pane.
    EXPECT_EQ(shown.pixelColor(x, 161), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(x, 162), QColor(Qt::black));
    EXPECT_NE(shown.pixelColor(x, 160), QColor(Qt::black));
    EXPECT_NE(shown.pixelColor(x, 163), QColor(Qt::black));
}

TEST_F(CheckerWindow, ResizingChangesOnlyTheNotesPane) {
    Tfrmmain& window = Window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WindowSystemWaitMs));
    auto* splitter = window.findChild<QSplitter*>("Splitter1");
    ASSERT_NE(splitter, nullptr);
    QWidget* notes = splitter->widget(1);
    const int designedNotes = notes->height();
    ASSERT_EQ(window.ListView1->height(), 161);
    // Grows, shrinks below the designed height, then returns to it: at 600 the notes pane is 214
    // pixels taller than designed, at 300 it is 86 shorter.
    for (const int height : {600, 300, 386}) {
        window.resize(862, height);
        // The window system confirms the size, then the layout gives it out.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The splitter gets the window's height minus Panel1's, so the two share the
                // height with nothing else.
                return window.height() == height &&
                       splitter->height() == height - window.Panel1->height();
            },
            WindowSystemWaitMs))
            << height;
        EXPECT_EQ(window.ListView1->height(), 161) << height;
        EXPECT_EQ(notes->height(), designedNotes + height - 386) << height;
        // The bar's top stays at y 161 at every height.
        EXPECT_EQ(splitter->handle(1)->mapTo(&window, QPoint(0, 0)).y() +
                      splitter->handle(1)->contentsRect().top(),
                  161)
            << height;
    }
}

// The topmost row of the image with a pixel dark enough to be text, or -1.
int FirstDarkRow(const QImage& image) {
    // Rows are scanned top-down, so the first pixel with grey below 96 lies on the topmost dark
    // row; -1 when no pixel is that dark.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96)
                return y;
    return -1;
}

// The search dialog's folder starts at the top-left corner of its label, as in a label just as
// high as its text, not centred in the 24 pixels of the box.
TEST(SearchDialog, FolderTextIsDrawnFromTheLabelsTopLeft) {
    // A label sized to its text serves as reference; both labels must draw their first dark row at
    // the same height.
    Tfrmfindfile dialog;
    dialog.SetLabel("C:\\Veltrix\\VNP\\");
    EXPECT_EQ(dialog.Label1->geometry(), QRect(8, 8, 578, 24));
    EXPECT_EQ(dialog.Label1->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QLabel fitted(dialog.Label1->text());
    fitted.setFont(dialog.Label1->font());
    fitted.adjustSize();
    // If the text filled the 24-pixel box, top and centred alignment would draw at the same place
    // and the check would prove nothing.
    ASSERT_LT(fitted.height(), dialog.Label1->height());
    const int drawnTop = FirstDarkRow(dialog.Label1->grab().toImage());
    ASSERT_GE(drawnTop, 0) << "the folder was not drawn";
    EXPECT_EQ(drawnTop, FirstDarkRow(fitted.grab().toImage()));
}

} // namespace

} // namespace veltrixtest
