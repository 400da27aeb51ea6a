// veltrixcheck: finds the Veltrix installations of the workstation and lists what each one needs.
// It takes no command-line argument of its own.
#include "checker/uFirebirdClient.h"
#include "checker/ufrmmain.h"
#include "gui/QtDialogs.h"
#include "gui/StopSignalWatch.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    InstallGuiPlatform(argv[0]);
    // The checker's folder holds its manifest: a program that lies on no mapped drive cannot
    // work, and says which setting to fix.
    std::string programFile;
    if (!platform::RunGuarded([&] { programFile = platform::ModuleFileName(); }))
        return 1;
    // A setting the window cannot work with is said, and the program ends.
    std::unique_ptr<Tfrmmain> frmmain;
    if (!platform::RunGuarded([&] { frmmain = std::make_unique<Tfrmmain>(programFile); }))
        return 1;
    // A logout, a service manager or Ctrl-C ends the checker at any stage, with its database
    // connection closed and the Firebird engine ended first (the client library would otherwise
    // take both signals for itself at its first attach and only shut its engine down).
    const TStopSignalWatch stopSignals([&frmmain] {
        frmmain->IBDatabase1.Close();
        checker::TFirebirdClient::ShutdownLoaded();
    });
    // Every box from now on belongs to the main window, whichever window is active then.
    SetBoxOwner(frmmain.get());
    frmmain->show();
    frmmain->activateWindow();
    return application.exec();
}
