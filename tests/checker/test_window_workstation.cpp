/*
 * Gives each test a workstation of its own that lasts as long as the object. The constructor makes
 * a fresh temporary root, points VELTRIX_CONFIG at the settings file written there, reloads the
 * settings and writes a checker program of version 1.0.0.56. The destructor restores the variable,
 * reloads the settings again and deletes the root. The other methods write or remove files through
 * FWorkstation.
 */
#include "test_window_workstation.h"

#include "platform/Settings.h"
#include "testbed/packmaker/VersionedImage.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace checker::testing {

std::string TTestWorkstation::MakeRoot() {
    // mkdtemp fills in the XXXXXX in place, so pattern then names the folder it created.
    std::string pattern = std::filesystem::temp_directory_path() / "veltrix-window-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a workstation folder");
    return pattern;
}

TTestWorkstation::TTestWorkstation(const std::string& driveLetters)
    : FWorkstation(MakeRoot(), driveLetters) {
    // The previous value is kept so the destructor can put it back instead of always unsetting the
    // variable.
    if (const char* previous = std::getenv("VELTRIX_CONFIG")) {
        FHadPreviousConfig = true;
        FPreviousConfig = previous;
    }
    ::setenv("VELTRIX_CONFIG", FWorkstation.WriteSettingsFile().c_str(), 1);
    platform::ReloadSettings();
    FWorkstation.WriteFile(CheckerProgram, testbed::MakeVersionedPeImage({1, 0, 0, 56}));
}

TTestWorkstation::~TTestWorkstation() {
    if (FHadPreviousConfig)
        ::setenv("VELTRIX_CONFIG", FPreviousConfig.c_str(), 1);
    else
        ::unsetenv("VELTRIX_CONFIG");
    platform::ReloadSettings();
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when the removal fails.
    std::filesystem::remove_all(FWorkstation.Root(), ignored);
}

void TTestWorkstation::AddInstallation(const std::string& folder,
                                       std::optional<testbed::TVersionNumbers> client,
                                       const testbed::TRegistrationRecord& record) const {
    FWorkstation.WriteServerSettings(folder, "");
    FWorkstation.WriteRegistration(folder, record);
    if (client)
        FWorkstation.WriteClientProgram(folder, *client);
}

void TTestWorkstation::WriteManifest(const std::optional<std::string>& xml) const {
    const std::string file = std::string(CheckerFolder) + "veltrixcheck.xml";
    // An empty optional deletes the file instead of writing one.
    xml ? FWorkstation.WriteFile(file, *xml) : Remove(file);
}

void TTestWorkstation::WriteNotesPage(const std::optional<std::string>& html) const {
    const std::string file = std::string(CheckerFolder) + "veltrixcheck.htm";
    html ? FWorkstation.WriteFile(file, *html) : Remove(file);
}

void TTestWorkstation::Remove(const std::string& windowsPath) const {
    std::filesystem::remove_all(FWorkstation.HostPath(windowsPath));
}

} // namespace checker::testing
