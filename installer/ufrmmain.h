// The installer's main window: a small fixed frame showing the package being applied. Its timer
// starts the installation run once, a second after start-up, and the run closes it.
#pragma once

#include "installer/uInstallRun.h"

#include <QWidget>

#include <string>

class QCloseEvent;
class QLabel;
class QTimer;

class Tfrmmail : public QWidget, private installer::IRunWindow {
    Q_OBJECT

public:
    struct TCollaborators {
        std::string ProgramPath;       // the installer's own program file, a Windows path
        std::string PackagePassphrase; // the setting PackagePassphrase
        installer::IClientRunner& Client;
        platform::IDialogs& Dialogs;
        platform::IShell& Shell;
    };

    // Lays the window out, arms Timer1 and runs FormCreate. A box that FormCreate shows holds the
    // run back until it is answered.
    explicit Tfrmmail(TCollaborators with);

    QLabel* Label1 = nullptr;
    QTimer* Timer1 = nullptr;

    // The run and its fields (FBackupDone, FNothingInstalled, FClientExe, FPackageDir).
    installer::TInstallRun& Run() { return FRun; }

    // Shows the version in the caption and clears the installation's Backup setting.
    void FormCreate();
    // Frees the timer, so that it never fires again, and starts the run; while FormCreate is still
    // running, it only notes that the run is due.
    void Timer1Timer();
    // The run; closes the window when it ends.
    void FormActivate();

protected:
    // The window has no close command of its own: a close from the window manager (its close box
    // or Alt+F4) is refused, so that the program neither ends before its run nor goes on unseen
    // during it. Only the end of the run closes the window.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPackageName(const std::string& name) override;
    void ShowUpdateNotes(const std::string& pagePath) override;
    void ProcessMessages() override;

    std::string FProgramPath;
    // Opens what the notes page links to outside the notes window.
    platform::IShell& FShell;
    installer::TInstallRun FRun;
    // True while FormCreate runs; FRunDue once the timer came meanwhile.
    bool FCreating = false;
    bool FRunDue = false;
    // Set by the run's end, whose close alone is let through.
    bool FRunCloses = false;
};
