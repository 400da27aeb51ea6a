#include "installer/ufrmupdatehtml.h"

#include "gui/QtText.h"
#include "gui/WebBrowser.h"
#include "installer/Texts.h"
#include "platform/ScriptedDialogs.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace texts = installer::texts;

namespace {

constexpr int ButtonBarHeight = 25;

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

TfrmUpdateHtml::TfrmUpdateHtml(QWidget* owner) : QDialog(owner) {
    setObjectName("frmUpdateHtml");
    setWindowTitle(ToQString(texts::NotesCaption));
    setFont(QFont("MS Sans Serif", 8));

    WebBrowser1 = new TWebBrowser(this);
    WebBrowser1->setObjectName("WebBrowser1");

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(ButtonBarHeight);
    Button1 = new QPushButton(ToQString(texts::NotesOk), Panel1);
    Button1->setObjectName("Button1");
    Button1->setGeometry(0, 0, 75, ButtonBarHeight);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(WebBrowser1, 1);
    layout->addWidget(Panel1);
    setTabOrder(Button1, WebBrowser1);

    resize(640, 480);
    CentreOnDesktop(this);

    if (const std::string log = platform::DialogLogFile(); !log.empty())
        new TScriptedClose(this, log);
}

void TfrmUpdateHtml::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TfrmUpdateHtml::FormClose() {
    setAttribute(Qt::WA_DeleteOnClose);
}
