// The installer's two windows on the offscreen platform: the update notes window, and the main
// window with its start-up and its one run.
#include "gui/QtText.h"
#include "gui/WebBrowser.h"
#include "installer/uClientRunner.h"
#include "installer/ufrmmain.h"
#include "installer/ufrmupdatehtml.h"
#include "platform/IniFiles.h"
#include "platform/Processes.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/packmaker/VersionedImage.h"
#include "tests/common/HostileHost.h"
#include "tests/common/ModalLoop.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/RecordingShell.h"
#include "tests/installer/InstallerWorkstation.h"
#include "tests/installer/RunRecorders.h"
#include "tests/installer/ShownTexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace veltrixtest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char Installer[] = "C:\\Veltrix\\VNP\\veltrixupdate";
// The setting's default, which the test packages are enciphered with.
constexpr char Passphrase[] = "vermil";
constexpr char NotesPage[] = "C:\\Veltrix\\veltrixmanual\\update.html";

void ProcessDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Answers the modal notes windows as they come: notes what each showed, then closes it.
class TNotesAnswerer {
public:
    explicit TNotesAnswerer(std::function<void(TfrmUpdateHtml*)> close) : FClose(std::move(close)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* notes = qobject_cast<TfrmUpdateHtml*>(QApplication::activeModalWidget());
            if (!notes)
                return;
            Shown.push_back(FromQString(notes->WebBrowser1->toPlainText()));
            FClose(notes);
        });
        FTimer.start(20);
    }
    std::vector<std::string> Shown;

private:
    std::function<void(TfrmUpdateHtml*)> FClose;
    QTimer FTimer;
};

void PressOk(TfrmUpdateHtml* notes) {
    QTest::mouseClick(notes->Button1, Qt::LeftButton);
}
void CloseFrame(TfrmUpdateHtml* notes) {
    notes->close();
}

TEST(InstallerNotesWindow, ShowsTheButtonBarBelowAPageThatFillsTheRest) {
    TfrmUpdateHtml notes(nullptr, platform::Shell());
    notes.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(FromQString(notes.windowTitle()), installer_shown::NotesCaption);
    // 640 x 480 with the frame, which the offscreen platform draws 2 pixels wide.
    EXPECT_EQ(notes.windowHandle()->frameGeometry().size(), QSize(640, 480));
    EXPECT_EQ(FromQString(notes.Button1->text()), "Ok");
    EXPECT_EQ(notes.Button1->geometry(), QRect(0, 0, 75, 25));
    // The button's centre keeps its place at 37.5 / 636 of the bar's width: the bar was 636 wide
    // at the designed size, inside the frame.
    const struct {
        QSize size;
        int buttonLeft;
    } sizes[] = {{QSize(636, 476), 0},
                 {QSize(900, 300), 16},
                 {QSize(1280, 480), 38},
                 {QSize(320, 480), -19}};
    for (const auto& [size, buttonLeft] : sizes) {
        notes.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(notes.Panel1->geometry(), QRect(0, size.height() - 25, size.width(), 25));
        EXPECT_EQ(notes.WebBrowser1->geometry(), QRect(0, 0, size.width(), size.height() - 25));
        EXPECT_EQ(notes.Button1->geometry(), QRect(buttonLeft, 0, 75, 25)) << size.width();
    }
    EXPECT_EQ(notes.findChild<TWebBrowser*>("WebBrowser1"), notes.WebBrowser1);
    EXPECT_EQ(notes.findChild<QWidget*>("Panel1"), notes.Panel1);
}

TEST(InstallerNotesWindow, ButtonKeepsItsPlaceInTheBarInsideTheFrameWhateverItsWidth) {
    TfrmUpdateHtml notes(nullptr, platform::Shell());
    notes.show();
    QCoreApplication::processEvents();
    // Frames wider than the offscreen platform's, as window managers draw them: at the designed
    // size the button stands at the bar's left end, and it keeps its relative place from there.
    for (const QMargins frame : {QMargins(10, 30, 10, 10), QMargins(4, 22, 5, 4)}) {
        notes.FitToFrame(frame);
        QCoreApplication::processEvents();
        const int designedBar = 640 - frame.left() - frame.right();
        ASSERT_EQ(notes.Panel1->width(), designedBar);
        EXPECT_EQ(notes.Button1->geometry(), QRect(0, 0, 75, 25)) << frame.left();
        // Twice as wide, the centre at 75 stands 37.5 (rounded up) from the left; half as wide,
        // at 18.75, the button's left end at -18.75.
        for (const auto& [width, buttonLeft] :
             {std::pair{2 * designedBar, 38}, std::pair{designedBar / 2, -19}}) {
            notes.resize(width, 400);
            QCoreApplication::processEvents();
            EXPECT_EQ(notes.Button1->geometry(), QRect(buttonLeft, 0, 75, 25)) << width;
        }
    }
}

TEST(InstallerNotesWindow, FreesItselfWhetherClosedByOkOrByTheFrame) {
    TInstallerWorkstation ws;
    const std::string page = "<html><head><meta charset=\"windows-1250\"></head>"
                             "<body><p>Az \xFAj verzi\xF3 k\xE9sz</p></body></html>";
    ws.WriteFile(NotesPage, page);
    QWidget owner;
    for (const auto& close : {PressOk, CloseFrame}) {
        TNotesAnswerer answerer(close);
        QPointer<TfrmUpdateHtml> notes = new TfrmUpdateHtml(&owner, platform::Shell());
        notes->WebBrowser1->Navigate(NotesPage);

        notes->exec();
        ProcessDeferredDeletes();

        EXPECT_TRUE(notes.isNull());
        EXPECT_THAT(answerer.Shown, ElementsAre("Az \xFAj verzi\xF3 k\xE9sz"));
    }
    EXPECT_EQ(ws.ReadFile(NotesPage), page);
}

// The page view reads its page as the programs read every file: a page that is no file shows as
// an empty page, at once, instead of holding the window.
TEST(InstallerNotesWindow, APageThatIsNoFileShowsNothing) {
    TInstallerWorkstation ws;
    ws.MakeFolder("C:\\Veltrix\\veltrixmanual");
    for (const TSpecialFile kind : SpecialFiles) {
        ASSERT_TRUE(PlantSpecialFile(kind, ws.Host(NotesPage)));
        TfrmUpdateHtml notes(nullptr, platform::Shell());
        notes.WebBrowser1->setPlainText("before");
        notes.WebBrowser1->Navigate(NotesPage);
        EXPECT_TRUE(notes.WebBrowser1->toPlainText().isEmpty()) << SpecialFileName(kind);
    }
}

class InstallerMainWindow : public ::testing::Test {
protected:
    InstallerMainWindow() {
        ws.InstallClient("2.1.0.108");
        // Any program file carries the installer's version the same way; a stamped copy will do.
        ws.WriteFile(Installer, testbed::ReadHostFile(StandInClient()));
        testbed::RestampVersionFile(ws.Host(Installer), {1, 0, 0, 12});
        ws.WriteMetadata("C:\\Data");
        ws.WriteFile("C:\\Data\\params\\dirs.ini", "[DIRS]\r\nUpdate=C:\\Veltrix\\VNP\\\r\n");
    }

    std::unique_ptr<Tfrmmail> MakeForm() {
        return std::make_unique<Tfrmmail>(
            Tfrmmail::TCollaborators{Installer, Passphrase, client, dialogs, shell});
    }
    bool WaitForClose(Tfrmmail& form) {
        return QTest::qWaitFor([&] { return !form.isVisible(); }, 20000);
    }

    TInstallerWorkstation ws;
    TCurrentDirectory inPackageFolder{PackageDir};
    TRecordingDialogs dialogs;
    installer::TProcessClientRunner client;
    TRecordingShell shell;
};

TEST_F(InstallerMainWindow, IsASmallFixedFrameWithoutCloseBoxShowingTheVersion) {
    const auto form = MakeForm();

    EXPECT_EQ(FromQString(form->windowTitle()), "Veltrix update - 1.0.0 (12)");
    EXPECT_EQ(form->size(), QSize(596, 50));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(form->findChild<QLabel*>("Label1"), form->Label1);
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 8));
    EXPECT_TRUE(form->Label1->text().isEmpty());
    EXPECT_EQ(form->Label1->alignment(), Qt::AlignLeft | Qt::AlignTop);
    ASSERT_EQ(form->findChild<QTimer*>("Timer1"), form->Timer1);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_FALSE(form->Run().FBackupDone);
    EXPECT_FALSE(form->Run().FNothingInstalled);
    EXPECT_EQ(form->Run().FClientExe, "");
    EXPECT_EQ(form->Run().FPackageDir, "");
}

TEST_F(InstallerMainWindow, ProgramWithoutVersionShowsThePlainCaption) {
    ws.WriteFile(Installer, "no version block here");
    EXPECT_EQ(FromQString(MakeForm()->windowTitle()), "Veltrix update");
}

TEST_F(InstallerMainWindow, CreationClearsBackupAndKeepsUpdate) {
    const auto form = MakeForm();

    const platform::TIniFile dirs("C:\\Data\\params\\dirs.ini");
    EXPECT_TRUE(dirs.ValueExists("DIRS", "Backup"));
    EXPECT_EQ(dirs.ReadString("DIRS", "Backup", "missing"), "");
    EXPECT_EQ(dirs.ReadString("DIRS", "Update", ""), "C:\\Veltrix\\VNP\\");
    EXPECT_THAT(dialogs.Boxes(), IsEmpty());
}

TEST_F(InstallerMainWindow, MissingMetadataIsShownAndTheRunStillStarts) {
    fs::remove(ws.Host("C:\\Veltrix\\VeltrixMetaData.xml"));
    const std::string dirsBefore = ws.ReadFile("C:\\Data\\params\\dirs.ini");
    const auto form = MakeForm();
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, TRecordedBox::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text,
              "Cannot open file C:\\Veltrix\\VNP\\..\\VeltrixMetaData.xml.");
    EXPECT_EQ(ws.ReadFile("C:\\Data\\params\\dirs.ini"), dirsBefore);

    form->show();
    ASSERT_TRUE(WaitForClose(*form));
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].text, installer_shown::NothingToInstall);
}

TEST_F(InstallerMainWindow, NothingOfTheRunHappensWhileTheStartUpErrorBoxIsOpen) {
    fs::remove(ws.Host("C:\\Veltrix\\VeltrixMetaData.xml"));
    ws.WriteFile("C:\\Veltrix\\VNP\\a.tar", "a");
    std::vector<std::string> behindTheBox;
    bool clientRanBehindTheBox = true;
    dialogs.HoldEachBoxOpen([&](const TRecordedBox& box) {
        if (box.kind != TRecordedBox::Error)
            return;
        RunModalLoopFor(PersonReadsTheBox);
        behindTheBox = dialogs.Texts();
        clientRanBehindTheBox = !ws.Exists("C:\\Veltrix\\VNP\\a.tar");
    });
    const auto form = MakeForm();
    EXPECT_THAT(behindTheBox,
                ElementsAre("Cannot open file C:\\Veltrix\\VNP\\..\\VeltrixMetaData.xml."));
    EXPECT_FALSE(clientRanBehindTheBox);
    EXPECT_TRUE(form->Label1->text().isEmpty());

    // The box was open longer than the run's second: once the window shows, the run starts, once,
    // and ends by closing the window.
    form->show();
    ASSERT_TRUE(WaitForClose(*form));
    EXPECT_FALSE(ws.Exists("C:\\Veltrix\\VNP\\a.tar"));
    EXPECT_EQ(FromQString(form->Label1->text()), "a.tar");
    EXPECT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes().back().text, installer_shown::UpdateDone);
}

// Notes how long after its creation each question came.
class TTimedDialogs : public TRecordingDialogs {
public:
    bool AskYesNo(const std::string& text, const std::string& title) override {
        AskedAfterMs.push_back(FClock.elapsed());
        return TRecordingDialogs::AskYesNo(text, title);
    }
    std::vector<qint64> AskedAfterMs;

private:
    QElapsedTimer FClock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
};

TEST_F(InstallerMainWindow, TimerStartsTheRunOnceAfterASecondAndTheRunClosesTheWindow) {
    TTimedDialogs timed;
    const auto form = std::make_unique<Tfrmmail>(
        Tfrmmail::TCollaborators{Installer, Passphrase, client, timed, shell});
    form->show();

    ASSERT_TRUE(WaitForClose(*form));
    QTest::qWait(1500);

    EXPECT_THAT(timed.Texts(), ElementsAre(installer_shown::NothingToInstall));
    // The timer never fires early by more than the coarse timers' 5 per cent.
    ASSERT_EQ(timed.AskedAfterMs.size(), 1u);
    EXPECT_GE(timed.AskedAfterMs[0], 950);
    EXPECT_EQ(form->Timer1, nullptr);
    EXPECT_EQ(form->Run().FClientExe, "C:\\Veltrix\\veltrixcli.exe");
    EXPECT_EQ(form->Run().FPackageDir, "C:\\Veltrix\\VNP\\");
}

// Real client runs, with something done in the window just before each one starts.
class TClientRunnerWith : public installer::IClientRunner {
public:
    std::function<void()> BeforeEachRun;
    bool RunAndWait(const std::string& program, const std::vector<std::string>& args) override {
        if (BeforeEachRun)
            BeforeEachRun();
        return FProcesses.RunAndWait(program, args);
    }

private:
    installer::TProcessClientRunner FProcesses;
};

// The window manager's close (its close box, Alt+F4) comes to the window as this does.
bool CloseFromTheFrame(QWidget& window) {
    return window.windowHandle()->close();
}

TEST_F(InstallerMainWindow, OnlyTheEndOfTheRunClosesTheWindow) {
    ws.WriteFile("C:\\Veltrix\\VNP\\a.tar", "a");
    TClientRunnerWith closing;
    const auto form = std::make_unique<Tfrmmail>(
        Tfrmmail::TCollaborators{Installer, Passphrase, closing, dialogs, shell});
    form->show();

    // Before the run: no message has been handled yet, so the timer has not come.
    EXPECT_FALSE(CloseFromTheFrame(*form));
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(ws.Exists("C:\\Veltrix\\VNP\\a.tar"));

    // During the run: before the backup and before the package's update run.
    std::vector<bool> stayed;
    closing.BeforeEachRun = [&] {
        CloseFromTheFrame(*form);
        stayed.push_back(form->isVisible());
    };
    ASSERT_TRUE(WaitForClose(*form));
    EXPECT_THAT(stayed, ElementsAre(true, true));
    // The run went on to its end, once.
    EXPECT_FALSE(ws.Exists("C:\\Veltrix\\VNP\\a.tar"));
    EXPECT_THAT(dialogs.Texts(), ElementsAre(installer_shown::UpdateDone));
}

TEST_F(InstallerMainWindow, RunShowsEachPackageAndTheNotesPageInItsOwnWindow) {
    ws.ControlClient("Notes=<meta charset=\"windows-1250\"><p>Megjelent a 2.2-es verzi\xF3.</p>\n");
    ws.WriteFile("C:\\Veltrix\\VNP\\a.tar", "a");
    ws.WriteFile("C:\\Veltrix\\VNP\\b.tar", "b");
    TNotesAnswerer answerer(PressOk);
    const auto form = MakeForm();
    form->show();

    ASSERT_TRUE(WaitForClose(*form));

    EXPECT_THAT(answerer.Shown, ElementsAre("Megjelent a 2.2-es verzi\xF3."));
    EXPECT_FALSE(ws.Exists(NotesPage));
    EXPECT_EQ(FromQString(form->Label1->text()), "b.tar");
    EXPECT_THAT(dialogs.Boxes(), IsEmpty());
    EXPECT_EQ(ws.Names(PackageDir), (std::vector<std::string>{"ok/", "veltrixupdate"}));
}

TEST_F(InstallerMainWindow, ALinkOnTheNotesPageGoesToTheShellTheInstallerWasGiven) {
    ws.ControlClient("Notes=<p><a href=\"http://update.veltrix.hu/2.2\">2.2</a></p>\n");
    ws.WriteFile("C:\\Veltrix\\VNP\\a.tar", "a");
    // The process's shell is another one.
    TRecordingShell installed;
    bool stayed = false;
    TNotesAnswerer answerer([&](TfrmUpdateHtml* notes) {
        emit notes->WebBrowser1->anchorClicked(QUrl("http://update.veltrix.hu/2.2"));
        stayed = QApplication::activeModalWidget() == notes;
        PressOk(notes);
    });
    const auto form = MakeForm();
    form->show();

    ASSERT_TRUE(WaitForClose(*form));
    ASSERT_EQ(answerer.Shown.size(), 1u);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(shell.Opened, (TOpened{{"http://update.veltrix.hu/2.2", ""}}));
    EXPECT_TRUE(installed.Opened.empty());
}

} // namespace
