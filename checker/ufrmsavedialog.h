// The report export's save dialog seam over the main window's QFileDialog (SaveDialog1), which
// speaks host paths: the export sees Windows paths.
#pragma once

#include "checker/uReportExport.h"

class QFileDialog;

class TQtReportSaveDialog : public checker::IReportSaveDialog {
public:
    explicit TQtReportSaveDialog(QFileDialog* dialog) : FDialog(dialog) {}
    // Opens in `folder`, keeping the name of the last chosen file (at first the form's
    // VeltrixChkVer.html). A folder on no drive leaves the dialog where it was.
    void SetInitialDir(const std::string& folder) override;
    bool Execute() override;
    // EOSError naming the Drives setting when the chosen file lies on no drive.
    std::string FileName() const override;

private:
    QFileDialog* FDialog;
};
