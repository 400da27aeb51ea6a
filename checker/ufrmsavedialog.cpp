/*
 * Converts paths in both directions between the export's Windows paths and the host paths of the
 * wrapped QFileDialog.
 */
#include "checker/ufrmsavedialog.h"

#include "platform/Exceptions.h"
#include "platform/Paths.h"

#include <QFileDialog>
#include <QFileInfo>

void TQtReportSaveDialog::SetInitialDir(const std::string& folder) {
    // The file name is read before the folder changes and is reselected in the new folder
    // afterwards.
    const QStringList chosen = FDialog->selectedFiles();
    const QString name = chosen.isEmpty() ? QString() : QFileInfo(chosen.front()).fileName();
    try {
        FDialog->setDirectory(QString::fromStdString(platform::HostPathForFile(folder)));
    } catch (const platform::Exception&) {
        return;
    }
    if (!name.isEmpty())
        FDialog->selectFile(name);
}

bool TQtReportSaveDialog::Execute() {
    return FDialog->exec() == QDialog::Accepted;
}

std::string TQtReportSaveDialog::FileName() const {
    const QStringList chosen = FDialog->selectedFiles();
    // When nothing is chosen, the result is an empty name and no path conversion is attempted.
    if (chosen.isEmpty())
        return {};
    return platform::WindowsPathForHost(chosen.front().toStdString());
}
