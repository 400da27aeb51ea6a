// The installer's layer on the test workstation: a workstation whose only drive C: holds the
// installation C:\Veltrix\ with its package folder C:\Veltrix\VNP\, what the stand-in client
// reads and writes there (its control file, its log), the metadata file that names the
// installation's own settings folder, and a login session of the test's own for the installer's
// single-instance block.
#pragma once

#include "testbed/workstation/uWorkstation.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/TestWorkstation.h"

#include <string>
#include <vector>

namespace veltrixtest {

inline constexpr char InstallDir[] = "C:\\Veltrix\\";
inline constexpr char PackageDir[] = "C:\\Veltrix\\VNP\\";
inline constexpr char ClientExe[] = "C:\\Veltrix\\veltrixcli.exe";

class TInstallerWorkstation : public TTestWorkstation {
public:
    // `settings`: further lines for the settings file's section, e.g. "PackagePassphrase=x\n".
    explicit TInstallerWorkstation(const std::string& settings = "");

    using TTestWorkstation::InstallClient;
    // The stand-in client as C:\Veltrix\veltrixcli.exe, stamped with a version ("2.1.0.108").
    void InstallClient(const std::string& version) const;
    // The stand-in client's control file (its lines, "[Control]" added in front).
    void ControlClient(const std::string& lines) const;
    // The lines the stand-in client logged, with the host folder of drive C: shown as "C:".
    std::vector<std::string> ClientLog() const;
    // VeltrixMetaData.xml in the installation folder, naming `baseFolder` for its settings.
    void WriteMetadata(const std::string& baseFolder) const;
};

// The lines the stand-in client logged in the installation folder `installFolder` (a Windows
// path with a trailing backslash), without line ends; host paths on the workstation's drives are
// shown as "<letter>:/...". None while there is no log.
std::vector<std::string> ClientLog(const testbed::TWorkstation& drives,
                                   const std::string& installFolder);

// The text of VeltrixMetaData.xml naming `baseFolder` for the installation's own settings, with
// the line ends given.
std::string MetadataXml(const std::string& baseFolder, const std::string& lineEnd = "\n");

// A login session of the test's own: while it lives, XDG_RUNTIME_DIR names a fresh folder, where
// the installer's single-instance block lives away from every other test's.
class TLoginSession {
public:
    TLoginSession();
    TLoginSession(const TLoginSession&) = delete;
    TLoginSession& operator=(const TLoginSession&) = delete;

    // Programs started from now on run in yet another session.
    void StartAnother();
    const std::filesystem::path& RuntimeFolder() const { return FCurrent; }

private:
    TTemporaryFolder FFolder;
    TScopedEnv FVariable;
    std::filesystem::path FCurrent;
    int FSessions = 0;
};

} // namespace veltrixtest
