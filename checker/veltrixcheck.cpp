// veltrixcheck: finds the Veltrix installations of the workstation and lists what each one needs.
// It takes no command-line argument of its own.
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
    // A logout, a service manager or Ctrl-C ends the checker at any stage once the step it is in
    // has finished (the client library would otherwise take both signals for itself at its first
    // attach and only shut its engine down). Made after the window, it goes before it: during the
    // window's teardown a signal takes its default action.
    const TStopSignalWatch stopSignals;
    // Every box from now on belongs to the main window, whichever window is active then.
    SetBoxOwner(frmmain.get());
    frmmain->show();
    frmmain->activateWindow();
    return application.exec();
}
