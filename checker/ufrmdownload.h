// The download dialog frmdownload: a small window without buttons that says what is being
// fetched while a download runs (a download cannot be cancelled).
#pragma once

#include "checker/uPackageDownload.h"

#include <QDialog>

class QLabel;

class Tfrmdownload : public QDialog {
    Q_OBJECT

public:
    explicit Tfrmdownload(QWidget* owner);

    QLabel* Label1;
    QLabel* Label2;
};

// The download's dialog seam over a Tfrmdownload owned by `owner`; the screen cursor is the
// application's override cursor.
class TQtDownloadDialog : public checker::IDownloadDialog {
public:
    explicit TQtDownloadDialog(QWidget* owner);
    ~TQtDownloadDialog() override;
    void SetLabel(const std::string& text) override;
    void Show() override;
    void SetBusyCursor(bool busy) override;

    Tfrmdownload* Form() const { return FForm; }

private:
    Tfrmdownload* FForm;
    bool FBusy = false;
};

// Makes one TQtDownloadDialog per download, owned by `owner`.
checker::TDownloadDialogFactory DownloadDialogsOwnedBy(QWidget* owner);
