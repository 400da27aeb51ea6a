// The commands wired into the real checker window on a prepared workstation and the loopback
// server: the update button end to end, the hidden download, report and self-update buttons,
// and the download dialog itself, which is on the screen with its texts before the first request;
// in a checker that took a stop signal, the transfers of both commands are given up unshown.
#include "checker/uReportExport.h"
#include "checker/ufrmdownload.h"
#include "checker/ufrmmain.h"
#include "gui/QtText.h"
#include "platform/Processes.h"
#include "platform/Settings.h"
#include "platform/StopSignals.h"
#include "tests/checker/CheckerWorkstation.h"
#include "tests/checker/ShownTexts.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/DriveSettings.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/ScreenGrab.h"
#include "tests/common/WindowWait.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace veltrixtest {

namespace {

namespace shown = checkertexts;
using Names = std::vector<std::string>;

const std::string CheckerFolder = TCheckerWorkstation::CheckerFolder;

const std::string Installation = "C:\\Regi\\";
const std::string PackageFolder = "C:\\Regi\\VNP\\";

// The workstation, the loopback server and the window that each case works with.
class TWindowWorkstation {
public:
    TWindowWorkstation() {
        Workstation.WriteFile(CheckerFolder + "veltrixupdate", "installer");
        Workstation.WriteFile(CheckerFolder + "template.htm",
                              "{repeat}<p>$Utvonal $Felhasznalo</p>\n{/repeat}");
        Workstation.AddInstallation(Installation, testbed::TVersionNumbers{2, 0, 9, 999},
                                    {"VX-1", "Alfa Kft.", "1111 Budapest"});
        Workstation.WriteFile(Installation + "VeltrixMetaData.xml",
                              "<VeltrixMetaData>\n<SajatKonyvtarKiindulasiPontja>C:\\Regi\\base"
                              "</SajatKonyvtarKiindulasiPontja>\n</VeltrixMetaData>\n");
        Workstation.WriteManifest("<VeltrixCheck>\r\n<VeltrixCheckXml>" + Server.BaseAddress() +
                                  "fresh.xml</VeltrixCheckXml>\r\n<Verzio>2.1\r\n"
                                  "<MinBuild>2.1</MinBuild>\r\n<url>" +
                                  Server.BaseAddress() +
                                  "list/</url>\r\n</Verzio>\r\n"
                                  "</VeltrixCheck>\r\n");
        Server.Answer("/list/", CannedResponse("200 OK", "<a href=\"a.vnp\">a</a>"));
        Server.Answer("/list/a.vnp", CannedResponse("200 OK", "package A"));
    }

    Tfrmmain& CheckedWindow() {
        Form = std::make_unique<Tfrmmain>(TCheckerWorkstation::CheckerProgram);
        platform::RunGuarded([this] { Form->FormActivate(nullptr); });
        return *Form;
    }
    // The hidden buttons are pressed as the program would if it showed them.
    void Click(const char* button) { Form->findChild<QPushButton*>(button)->click(); }

    LoopbackHttpServer Server;
    TCheckerWorkstation Workstation;
    TRecordingDialogs Dialogs;
    TRecordingShell Shell;
    std::unique_ptr<Tfrmmain> Form;
};

class WindowCommands : public ::testing::Test, protected TWindowWorkstation {};

// The window's commands in a checker that has taken a stop signal. The listing page and the fresh
// manifest stall, so a command ends soon only when its transfer is given up for the stop.
class TStoppingWindow : public TWindowWorkstation {
public:
    // 0 when the command ended without a box and opened or started nothing; 1 when it showed a
    // box; 2 when it opened or started something.
    int Run(const char* button) {
        Server.Answer("/list/", StallingResponse("200 OK", 10, std::chrono::seconds(120)));
        Server.Answer("/fresh.xml", StallingResponse("200 OK", 10, std::chrono::seconds(120)));
        CheckedWindow();
        platform::CatchStopSignals();
        std::raise(SIGTERM);
        Click(button);
        if (!Dialogs.Boxes().empty())
            return 1;
        return Shell.Opened.empty() ? 0 : 2;
    }
};

int CommandWhileStopping(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "stopping";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const TDriveSettings settings("C=/");
    return TStoppingWindow().Run(args[0].c_str());
}

const int kChild = RunChildIfAsked({{"command-while-stopping", CommandWhileStopping}});

// The update and the self-update: the program is about to end, and no box stands in its way.
TEST(WindowCommandsWhileStopping, GiveTheirTransfersUpWithoutABox) {
    for (const char* button : {"BitBtn1", "BitBtn2"}) {
        TChildProcess child("command-while-stopping", {button});
        EXPECT_EQ(child.WaitAtMost(std::chrono::seconds(60)), 0)
            << button << " (1: a box was shown; 2: something was started; -1: the transfer ran on)";
    }
}

TEST_F(WindowCommands, UpdateButtonDownloadsAndStartsTheInstaller) {
    Tfrmmain& window = CheckedWindow();
    ASSERT_EQ(window.RowCount(), 1);

    Click("BitBtn1");

    EXPECT_FALSE(window.BitBtn1->isEnabled());
    EXPECT_FALSE(window.IBDatabase1.Connected());
    EXPECT_EQ(Workstation.ReadFile(PackageFolder + "a.vnp"), "package A");
    EXPECT_EQ(Workstation.ReadFile(PackageFolder + "veltrixupdate"), "installer");
    EXPECT_NE(
        Workstation.ReadFile("C:\\Regi\\base\\params\\dirs.ini").find("Update=" + PackageFolder),
        std::string::npos);
    EXPECT_EQ(Shell.Opened,
              (TOpened{{PackageFolder, ""}, {PackageFolder + "veltrixupdate", PackageFolder}}));
    EXPECT_TRUE(Dialogs.Boxes().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window.findChild<Tfrmdownload*>(), nullptr);
}

TEST_F(WindowCommands, FailedDownloadShowsTheErrorAndStartsNothing) {
    Server.Answer("/list/a.vnp", CannedResponse("404 Not Found", "gone"));
    Tfrmmain& window = CheckedWindow();

    Click("BitBtn1");

    EXPECT_EQ(Dialogs.Texts(), (Names{std::string(shown::DownloadFailed) + "Not Found."}));
    EXPECT_TRUE(Shell.Opened.empty());
    EXPECT_FALSE(window.BitBtn1->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowCommands, HiddenDownloadButtonOnlyDownloads) {
    CheckedWindow();
    Click("button4");
    EXPECT_EQ(Workstation.ReadFile(PackageFolder + "a.vnp"), "package A");
    EXPECT_EQ(Shell.Opened, (TOpened{{PackageFolder, ""}}));
}

TEST_F(WindowCommands, ReportButtonsWriteTheTemporaryReport) {
    // The save dialog's start folder, as an earlier export left it.
    platform::WriteRegistryString(checker::SaveDirKey, checker::SaveDirValue, "C:\\");
    Tfrmmain& window = CheckedWindow();
    window.Button1Click(nullptr);
    EXPECT_EQ(Workstation.ReadFile("C:\\temp\\vchk.html"), "<p>C:\\Regi\\ Alfa Kft.</p>\r\n\r\n");
    EXPECT_EQ(window.FLastReport, "C:\\temp\\vchk.html");
    EXPECT_TRUE(Shell.Opened.empty());

    Click("Button3");
    EXPECT_EQ(Shell.Opened, (TOpened{{"C:\\temp\\vchk.html", ""}}));
}

TEST_F(WindowCommands, SelfUpdateButtonReplacesTheManifest) {
    Server.Answer("/fresh.xml", CannedResponse("200 OK", "<VeltrixCheck>\r\n</VeltrixCheck>\r\n"));
    CheckedWindow();
    Click("BitBtn2");
    EXPECT_EQ(Dialogs.Texts(), (Names{shown::ManifestUpdated}));
    EXPECT_EQ(Workstation.ReadFile(CheckerFolder + "veltrixcheck.xml"),
              "<VeltrixCheck>\r\n</VeltrixCheck>\r\n");
}

// The manifest names its address, so the setting is never read: one the checker cannot read
// (a character outside code page 1250) does not stand in the way.
TEST_F(WindowCommands, SelfUpdateFromTheManifestsAddressDespiteAnUnreadableSetting) {
    Workstation.UseSettings("ManifestAddress=http://h/\xD0\x96.xml\n"); // Cyrillic Zhe
    Server.Answer("/fresh.xml", CannedResponse("200 OK", "<VeltrixCheck>\r\n</VeltrixCheck>\r\n"));
    CheckedWindow();
    Click("BitBtn2");
    EXPECT_EQ(Dialogs.Texts(), (Names{shown::ManifestUpdated}));
    EXPECT_EQ(Workstation.ReadFile(CheckerFolder + "veltrixcheck.xml"),
              "<VeltrixCheck>\r\n</VeltrixCheck>\r\n");
}

TEST_F(WindowCommands, DownloadDialogIsOnTheScreenWithItsTextsBeforeTheListingIsRequested) {
    Tfrmmain& window = CheckedWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WindowSystemWaitMs));
    // The message processing that follows the dialog's show is the last before the listing page
    // is requested, which may hold the window thread for a minute and a half: the dialog must be
    // on the screen before it, as it would not be if it waited for that processing.
    struct {
        bool Seen = false;
        bool Exposed = false;
        std::string Address;
        int Label1Pixels = -1;
        int Label2Pixels = -1;
    } atRequest;
    platform::SetMessagePump([&] {
        auto* dialog = window.findChild<Tfrmdownload*>("frmdownload");
        if (atRequest.Seen || !dialog || !dialog->isVisible()) {
            QCoreApplication::processEvents();
            return;
        }
        atRequest.Seen = true;
        atRequest.Exposed = dialog->windowHandle() && dialog->windowHandle()->isExposed();
        atRequest.Address = FromQString(dialog->Label2->text());
        const QImage screen = GrabFromScreen(dialog);
        if (!screen.isNull()) {
            atRequest.Label1Pixels = DarkPixels(screen, dialog->Label1->geometry());
            atRequest.Label2Pixels = DarkPixels(screen, dialog->Label2->geometry());
        }
        QCoreApplication::processEvents();
    });
    struct TPumpBack {
        ~TPumpBack() {
            platform::SetMessagePump([] { QCoreApplication::processEvents(); });
        }
    } pumpBack;

    Click("button4");

    ASSERT_TRUE(atRequest.Seen);
    EXPECT_TRUE(atRequest.Exposed) << "the dialog was not exposed before the request";
    EXPECT_EQ(atRequest.Address, Server.BaseAddress() + "list/");
    if (OnXScreen()) {
        EXPECT_GT(atRequest.Label1Pixels, 10) << "\"Let\xF6lt\xE9s alatt:\" is not on the screen";
        EXPECT_GT(atRequest.Label2Pixels, 10) << "the address is not on the screen";
    }
    EXPECT_EQ(Server.RequestedPaths(), (Names{"/list/", "/list/a.vnp"}));
}

TEST(DownloadDialog, FormAsDesigned) {
    QWidget owner;
    Tfrmdownload form(&owner);
    EXPECT_EQ(FromQString(form.windowTitle()), shown::DownloadDialogCaption);
    EXPECT_EQ(form.size(), QSize(424, 39));
    EXPECT_FALSE(form.isModal());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(form.Label1->pos(), QPoint(8, 8));
    EXPECT_EQ(FromQString(form.Label1->text()), shown::DownloadDialogLabel);
    EXPECT_EQ(form.Label2->pos(), QPoint(80, 8));
    EXPECT_TRUE(form.Label2->text().isEmpty());
    EXPECT_TRUE(form.findChildren<QPushButton*>().isEmpty());
    // Their texts start at the top-left corner of their boxes.
    for (const QLabel* label : form.findChildren<QLabel*>())
        EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop)
            << label->objectName().toStdString();
}

TEST(DownloadDialog, SeamShowsLabelAndCursorAndGoesWithItsRelease) {
    QWidget owner;
    {
        TQtDownloadDialog dialog(&owner);
        EXPECT_EQ(dialog.Form()->parentWidget(), &owner);
        dialog.SetBusyCursor(true);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        dialog.SetLabel("sub/x y.vnp");
        dialog.Show();
        EXPECT_TRUE(dialog.Form()->isVisible());
        EXPECT_EQ(FromQString(dialog.Form()->Label2->text()), "sub/x y.vnp");
        dialog.SetBusyCursor(false);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        dialog.SetBusyCursor(true);
    }
    // Released while busy: the cursor comes back and the form is gone.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(owner.findChild<Tfrmdownload*>(), nullptr);
}

} // namespace

} // namespace veltrixtest
