/*
 * Builds the search's progress dialog, a fixed-size non-modal window whose label shows the folder
 * being entered. The cancel button only sets a flag that Cancelled reports, so the search stops
 * when it next polls it. Close requests are ignored, so only its owner removes it.
 */
#include "checker/ufrmprocess.h"

#include "checker/Texts.h"
#include "gui/FormFont.h"
#include "gui/FormLabel.h"
#include "gui/QtText.h"
#include "gui/ShowPainted.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

Tfrmfindfile::Tfrmfindfile(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmfindfile");
    setWindowTitle(ToQString(checker::texts::SearchDialogCaption));
    setModal(false);
    setFont(FormFont());
    setFixedSize(594, 80);
    move(555, 292);

    Label1 = NewFormLabel(this, "Label1", 8, 8);
    Label1->setTextFormat(Qt::PlainText);
    Label1->resize(594 - 16, 24);

    Button1 = new QPushButton(ToQString(checker::texts::SearchCancelCaption), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(8, 40, 75, 25);
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void Tfrmfindfile::Button1Click() {
    FCancel = true;
}

void Tfrmfindfile::SetLabel(const std::string& text) {
    Label1->setText(ToQString(text));
}

void Tfrmfindfile::ShowModeless() {
    ShowPainted(this);
}

void Tfrmfindfile::closeEvent(QCloseEvent* event) {
    event->ignore();
}
