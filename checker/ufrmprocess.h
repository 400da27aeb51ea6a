// The search's progress dialog: shows the folder being entered; "Megszakítás" asks the running
// search to stop after its current entry.
#pragma once

#include "checker/uInstallationSearch.h"

#include <QDialog>

class QLabel;
class QPushButton;

class Tfrmfindfile : public QDialog, public checker::ISearchDialog {
public:
    explicit Tfrmfindfile(QWidget* parent = nullptr);

    void Button1Click();

    // The search's view of the dialog.
    void SetLabel(const std::string& text) override;
    void ShowModeless() override;
    bool Cancelled() const override { return FCancel; }

    QLabel* Label1;
    QPushButton* Button1;

protected:
    // The dialog has no close box: neither Escape nor the window manager closes it; only the end
    // of the check releases it.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    bool FCancel = false;
};
