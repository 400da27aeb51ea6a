// The real installer program (VELTRIX_INSTALLER_PROGRAM, which the test's build names) in the
// package folder of an installation with nothing to install, run as a process of its own in a
// login session of the test's, its boxes going to the log.
#pragma once

#include "platform/Processes.h"
#include "platform/ScriptedDialogs.h"
#include "tests/common/ScopedEnv.h"
#include "tests/e2e/RunningPrograms.h"
#include "tests/installer/InstallerWorkstation.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace veltrixtest {

class TInstallerProgram {
public:
    explicit TInstallerProgram(const std::string& settings = "") : Ws(settings) {
        Ws.InstallClient("2.1.0.108");
        Ws.WriteMetadata("C:\\Data");
        std::filesystem::copy_file(VELTRIX_INSTALLER_PROGRAM, File);
    }
    // Starts it and waits for its end; false when it did not start or did not end.
    bool RunToItsEnd() const {
        return platform::StartProcess("C:\\Veltrix\\VNP\\veltrixupdate", {},
                                      "C:\\Veltrix\\VNP\\") &&
               WaitUntilNoneRuns(File, std::chrono::seconds(30));
    }

    const TInstallerWorkstation Ws;
    const std::filesystem::path File = Ws.Host("C:\\Veltrix\\VNP\\veltrixupdate");
    const std::string Log = (Ws.Root() / "dialogs.log").string();

private:
    const TScopedEnv FLogVariable{platform::DialogLogVariable, Log};
    const TLoginSession FSession;
    const TScopedEnv FQt{"QT_QPA_PLATFORM", "offscreen"};
};

} // namespace veltrixtest
