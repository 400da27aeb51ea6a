/*
 * Builds the main window, centres it on the primary screen and arms a one-second timer that starts
 * the installation run once. The timer defers the run while the constructor is still inside
 * FormCreate, then frees itself and calls FormActivate, which runs the installation guarded and
 * then closes the window. closeEvent lets only that close through. The last three methods are the
 * window's side of IRunWindow: the label, the modal notes window and event pumping.
 */
#include "installer/ufrmmain.h"

#include "gui/FormLabel.h"
#include "gui/QtText.h"
#include "gui/WebBrowser.h"
#include "installer/Texts.h"
#include "installer/ufrmupdatehtml.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "support/qvFileVersion.h"
#include "support/uDirsIni.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace texts = installer::texts;

namespace {

constexpr int RunDelayMs = 1000;

} // namespace

Tfrmmail::Tfrmmail(TCollaborators with)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FProgramPath(std::move(with.ProgramPath)), FShell(with.Shell),
      FRun(FProgramPath, std::move(with.PackagePassphrase),
           {*this, with.Client, with.Dialogs, with.Shell}) {
    setObjectName("frmmail");
    setWindowTitle(ToQString(texts::MainCaption));
    setFont(QFont("MS Sans Serif", 8));
    setFixedSize(596, 50);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    Label1 = NewFormLabel(this, "Label1", 8, 8);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(RunDelayMs);
    connect(Timer1, &QTimer::timeout, this, &Tfrmmail::Timer1Timer);
    Timer1->start();

    // A box that creation shows runs its own message loop, and the timer would start the run
    // inside it, behind the box and before the window is ever shown. The run waits for the box:
    // when the second has passed meanwhile, it starts as soon as the message loop runs.
    FCreating = true;
    FormCreate();
    FCreating = false;
    // The timer fired during FormCreate, so it restarts with no delay and the run begins once the
    // event loop runs.
    if (FRunDue)
        Timer1->start(0);
}

void Tfrmmail::FormCreate() {
    TqvFileVersion version;
    if (version.ReadFromFile(FProgramPath))
        setWindowTitle(ToQString(texts::MainCaption + version.CaptionSuffix()));
    platform::RunGuarded(
        [this] { WriteUpdateDir("Backup", "", platform::ExtractFilePath(FProgramPath) + "..\\"); });
}

void Tfrmmail::Timer1Timer() {
    // A timeout that arrives after the timer was released finds Timer1 null and does nothing.
    if (!Timer1)
        return;
    if (FCreating) {
        Timer1->stop();
        FRunDue = true;
        return;
    }
    Timer1->stop();
    Timer1->deleteLater();
    Timer1 = nullptr;
    FormActivate();
}

void Tfrmmail::FormActivate() {
    platform::RunGuarded([this] { FRun.FormActivate(); });
    // Set even when RunGuarded caught a failure, so the window still closes.
    FRunCloses = true;
    close();
}

void Tfrmmail::closeEvent(QCloseEvent* event) {
    if (FRunCloses)
        QWidget::closeEvent(event);
    else
        event->ignore();
}

void Tfrmmail::ShowPackageName(const std::string& name) {
    Label1->setText(ToQString(name));
    Label1->adjustSize();
}

void Tfrmmail::ShowUpdateNotes(const std::string& pagePath) {
    auto* notes = new TfrmUpdateHtml(this, FShell);
    notes->WebBrowser1->Navigate(pagePath);
    // exec runs a nested event loop; the dialog frees itself once closed.
    notes->exec();
}

void Tfrmmail::ProcessMessages() {
    // Lets pending paints, such as the new label text, happen while the run keeps this thread
    // busy.
    QCoreApplication::processEvents();
}
