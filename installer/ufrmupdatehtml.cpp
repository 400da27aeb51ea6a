#include "installer/ufrmupdatehtml.h"

#include "gui/QtText.h"
#include "gui/WebBrowser.h"
#include "installer/Texts.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int ButtonBarHeight = 25;

void CentreOnDesktop(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace

TfrmUpdateHtml::TfrmUpdateHtml(QWidget* owner) : QDialog(owner) {
    setObjectName("frmUpdateHtml");
    setWindowTitle(ToQString(installer_texts::NotesCaption));
    setFont(QFont("MS Sans Serif", 8));

    WebBrowser1 = new TWebBrowser(this);
    WebBrowser1->setObjectName("WebBrowser1");

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(ButtonBarHeight);
    Button1 = new QPushButton(ToQString(installer_texts::NotesOk), Panel1);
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
}

void TfrmUpdateHtml::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TfrmUpdateHtml::FormClose() {
    setAttribute(Qt::WA_DeleteOnClose);
}
