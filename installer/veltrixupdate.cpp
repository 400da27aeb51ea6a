// veltrixupdate: the update installer. It runs from an installation's package folder, lets only
// one copy of itself run, and applies the packages the checker left there.
#include "gui/QtDialogs.h"
#include "installer/uClientRunner.h"
#include "installer/uRunning.h"
#include "installer/ufrmmain.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Settings.h"

#include <QApplication>

#include <string>
#include <utility>

int main(int argc, char** argv) {
    // Before anything else exists: a second copy ends here, showing nothing.
    const installer::TRunningUnit running(argc, argv);
    if (running.AnotherCopyRuns())
        return 0;

    QApplication application(argc, argv);
    InstallGuiPlatform(argv[0]);

    // A program file on no mapped drive has no package folder to work on: say so and end.
    std::string programPath;
    if (!platform::RunGuarded([&] { programPath = platform::ModuleFileName(); }))
        return 1;
    // Without a usable passphrase no client-carrying package can be read: say so and end.
    std::string passphrase;
    if (!platform::RunGuarded([&] { passphrase = platform::Setting("PackagePassphrase"); }))
        return 1;
    installer::TProcessClientRunner client;
    Tfrmmail frmmail(
        {programPath, std::move(passphrase), client, platform::Dialogs(), platform::Shell()});
    // The boxes of the run belong to the window; the start-up error box of its creation comes
    // before the window is shown, on its own.
    SetBoxOwner(&frmmail);
    frmmail.show();
    return application.exec();
}
