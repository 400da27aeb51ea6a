/*
 * Gives a test its own settings file for its lifetime. The constructor writes a new temporary file
 * with section Settings, mapping drive C to the host root and adding any extra lines. It points
 * VELTRIX_CONFIG at the file and makes the platform reload. The destructor restores or unsets the
 * variable, reloads again and deletes the file.
 */
#include "TestSettings.h"

#include "platform/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace checker::testing {

TTestSettings::TTestSettings(const std::string& extraLines) {
    std::string pattern = std::filesystem::temp_directory_path() / "veltrix-settings-XXXXXX";
    // mkstemp creates the file under a unique name; only the name is kept, and the file is
    // reopened by name below.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a settings file");
    ::close(fd);
    FFile = pattern;
    // Lines end in CRLF; extraLines is appended as given, so each extra line must carry its own
    // line end.
    std::ofstream(FFile, std::ios::binary) << "[Settings]\r\nDrives=C=/\r\n" << extraLines;
    // The earlier value is kept so nested settings objects restore their outer one. FHadPrevious
    // separates a set but empty variable from an absent one.
    if (const char* previous = std::getenv("VELTRIX_CONFIG")) {
        FHadPrevious = true;
        FPrevious = previous;
    }
    ::setenv("VELTRIX_CONFIG", FFile.c_str(), 1);
    platform::ReloadSettings();
}

TTestSettings::~TTestSettings() {
    if (FHadPrevious)
        ::setenv("VELTRIX_CONFIG", FPrevious.c_str(), 1);
    else
        ::unsetenv("VELTRIX_CONFIG");
    // Reloading after restoring makes the platform drop this file's settings before the file is
    // deleted.
    platform::ReloadSettings();
    std::error_code ignored;
    std::filesystem::remove(FFile, ignored);
}

} // namespace checker::testing
