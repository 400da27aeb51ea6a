// A settings file for the support tests: the drives they name, and nothing else, so the host's
// own settings and Wine prefix play no part. Restores the previous VELTRIX_CONFIG afterwards.
#pragma once

#include "platform/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace supporttest {

class TDriveSettings {
public:
    // `drives` as the setting writes them, e.g. "C=/" or "C=/tmp/a;D=/tmp/b".
    explicit TDriveSettings(const std::string& drives) {
        FFile = std::filesystem::temp_directory_path() /
                ("veltrix-support-settings-" + std::to_string(::getpid()) + ".ini");
        std::ofstream(FFile, std::ios::binary) << "[Settings]\nDrives=" << drives << "\n";
        if (const char* previous = std::getenv("VELTRIX_CONFIG"))
            FPrevious = previous;
        FHadPrevious = std::getenv("VELTRIX_CONFIG") != nullptr;
        ::setenv("VELTRIX_CONFIG", FFile.c_str(), 1);
        platform::ReloadSettings();
    }
    ~TDriveSettings() {
        if (FHadPrevious)
            ::setenv("VELTRIX_CONFIG", FPrevious.c_str(), 1);
        else
            ::unsetenv("VELTRIX_CONFIG");
        platform::ReloadSettings();
        std::error_code ignored;
        std::filesystem::remove(FFile, ignored);
    }
    TDriveSettings(const TDriveSettings&) = delete;
    TDriveSettings& operator=(const TDriveSettings&) = delete;

private:
    std::filesystem::path FFile;
    std::string FPrevious;
    bool FHadPrevious = false;
};

} // namespace supporttest
