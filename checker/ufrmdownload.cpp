/*
 * Builds the modeless download window and wraps it as the dialog the download code drives.
 * SetLabel resizes the second label to fit its text, and Show paints the window at once.
 * SetBusyCursor sets or restores the application's override cursor. TQtDownloadDialog deletes its
 * form when it is destroyed and restores a busy cursor that is still set.
 */
#include "checker/ufrmdownload.h"

#include "checker/Texts.h"
#include "gui/FormFont.h"
#include "gui/FormLabel.h"
#include "gui/QtText.h"
#include "gui/ShowPainted.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace texts = checker::texts;

namespace {

constexpr int ClientWidth = 424;
constexpr int ClientHeight = 39;

} // namespace

Tfrmdownload::Tfrmdownload(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmdownload");
    setWindowTitle(ToQString(texts::DownloadDialogCaption));
    setFont(FormFont());
    setModal(false);
    // The window flags give a title bar without window buttons, and the client area stays at 424
    // by 39.
    setFixedSize(ClientWidth, ClientHeight);
    Label1 = NewFormLabel(this, "Label1", 8, 8);
    Label1->setText(ToQString(texts::DownloadDialogLabel));
    Label1->adjustSize();
    Label2 = NewFormLabel(this, "Label2", 80, 8);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TQtDownloadDialog::TQtDownloadDialog(QWidget* owner) : FForm(new Tfrmdownload(owner)) {}

TQtDownloadDialog::~TQtDownloadDialog() {
    if (FBusy)
        QApplication::restoreOverrideCursor();
    delete FForm;
}

void TQtDownloadDialog::SetLabel(const std::string& text) {
    FForm->Label2->setText(ToQString(text));
    FForm->Label2->adjustSize();
}

void TQtDownloadDialog::Show() {
    // The listing page request that follows holds the window thread for up to a minute and a
    // half: the dialog must show its texts before it.
    ShowPainted(FForm);
}

void TQtDownloadDialog::SetBusyCursor(bool busy) {
    // Qt's override cursors stack, so FBusy keeps each set matched by exactly one restore, even
    // when the same state is asked for twice.
    if (busy == FBusy)
        return;
    FBusy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

checker::TDownloadDialogFactory DownloadDialogsOwnedBy(QWidget* owner) {
    return [owner] { return std::make_unique<TQtDownloadDialog>(owner); };
}
