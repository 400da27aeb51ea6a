#include "installer/ufrmupdatehtml.h"

#include "gui/QtText.h"
#include "gui/WebBrowser.h"
#include "installer/Texts.h"
#include "platform/ScriptedDialogs.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace texts = installer::texts;

namespace {

constexpr int ButtonBarHeight = 25;
// The designed window, frame and title bar included, and the button's place in its bar.
constexpr QSize OuterSize(640, 480);
constexpr QRect DesignedButton(0, 0, 75, ButtonBarHeight);
// A sizeable frame with the system menu and the minimise, maximise and close boxes.
constexpr Qt::WindowFlags NotesWindowFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
    Qt::WindowCloseButtonHint;

// The button bar: its button keeps its centre at the same fraction of the bar's width as in the
// design, so the button keeps its relative place when the window is resized. The designed bar is
// as wide as the designed window's client area, which is known once the window is framed.
class TButtonBar : public QWidget {
public:
    using QWidget::QWidget;
    QWidget* Button = nullptr;

    void SetDesignedWidth(int width) {
        FDesignedWidth = width;
        PlaceButton();
    }

protected:
    void resizeEvent(QResizeEvent*) override { PlaceButton(); }

private:
    void PlaceButton() {
        if (!Button)
            return;
        const int designedCentreTwice = 2 * DesignedButton.left() + DesignedButton.width();
        const double centreTwice =
            static_cast<double>(designedCentreTwice) * width() / FDesignedWidth;
        const int left = static_cast<int>(std::lround((centreTwice - DesignedButton.width()) / 2));
        Button->setGeometry(QRect(QPoint(left, DesignedButton.top()), DesignedButton.size()));
    }

    int FDesignedWidth = OuterSize.width();
};

void CentreOnDesktop(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

// Under a test's dialog log nobody is there to press "Ok": once the window shows, it records the
// page it shows and closes itself as "Ok" would.
class TScriptedClose : public QObject {
public:
    TScriptedClose(TfrmUpdateHtml* window, std::string logFile)
        : QObject(window), FWindow(window), FLogFile(std::move(logFile)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FWindow && event->type() == QEvent::Show) {
            platform::AppendDialogLogLine(FLogFile,
                                          {"notes", FWindow->WebBrowser1->LocationPath()});
            QMetaObject::invokeMethod(FWindow, &QDialog::accept, Qt::QueuedConnection);
        }
        return false;
    }

private:
    TfrmUpdateHtml* FWindow;
    std::string FLogFile;
};

} // namespace

TfrmUpdateHtml::TfrmUpdateHtml(QWidget* owner, platform::IShell& shell)
    : QDialog(owner, NotesWindowFlags) {
    setObjectName("frmUpdateHtml");
    setWindowTitle(ToQString(texts::NotesCaption));
    setFont(QFont("MS Sans Serif", 8));

    WebBrowser1 = new TWebBrowser(shell, this);
    WebBrowser1->setObjectName("WebBrowser1");

    auto* bar = new TButtonBar(this);
    Panel1 = bar;
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(ButtonBarHeight);
    Button1 = new QPushButton(ToQString(texts::NotesOk), Panel1);
    Button1->setObjectName("Button1");
    Button1->setGeometry(DesignedButton);
    bar->Button = Button1;
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(WebBrowser1, 1);
    layout->addWidget(Panel1);
    setTabOrder(Button1, WebBrowser1);

    // Until the window system has framed the window, the client area is the whole design size.
    resize(OuterSize);
    CentreOnDesktop(this);

    if (const std::string log = platform::DialogLogFile(); !log.empty())
        new TScriptedClose(this, log);
}

void TfrmUpdateHtml::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FFramed && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool TfrmUpdateHtml::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && !FFramed &&
        windowHandle()->isExposed()) {
        FFramed = true;
        windowHandle()->removeEventFilter(this);
        FitToFrame(windowHandle()->frameMargins());
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmUpdateHtml::FitToFrame(const QMargins& frame) {
    const QSize client = OuterSize.shrunkBy(frame);
    static_cast<TButtonBar*>(Panel1)->SetDesignedWidth(client.width());
    resize(client);
    CentreOnDesktop(this);
}

void TfrmUpdateHtml::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TfrmUpdateHtml::FormClose() {
    setAttribute(Qt::WA_DeleteOnClose);
}
