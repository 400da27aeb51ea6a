// The settings file of a test or benchmark: the drives it names (and further lines it asks for),
// so that the host's own settings file and Wine prefix play no part. While the object lives,
// VELTRIX_CONFIG names the file and the settings are loaded from it; afterwards the previous
// VELTRIX_CONFIG comes back and is loaded again.
#pragma once

#include "platform/Settings.h"
#include "tests/common/ScopedEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace veltrixtest {

// The text of a settings file: `drives` as the setting writes them ("C=/", "C=/tmp/a;D=/tmp/b"),
// then `moreLines` ("name=value" lines of section Settings).
inline std::string DriveSettingsText(const std::string& drives, const std::string& moreLines = "") {
    return "[Settings]\nDrives=" + drives + "\n" + moreLines;
}

class TDriveSettings {
public:
    // A settings file of its own in the temporary folder, removed afterwards.
    explicit TDriveSettings(const std::string& drives, const std::string& moreLines = "")
        : TDriveSettings(NewTemporaryFile(), drives, moreLines) {
        FOwnsFile = true;
    }
    // The settings file `file`, written anew; it stays where it is afterwards.
    TDriveSettings(std::filesystem::path file, const std::string& drives,
                   const std::string& moreLines = "")
        : FFile(std::move(file)) {
        std::ofstream(FFile, std::ios::binary) << DriveSettingsText(drives, moreLines);
        FConfig = std::make_unique<TScopedEnv>("VELTRIX_CONFIG", FFile.string());
        platform::ReloadSettings();
    }
    ~TDriveSettings() {
        FConfig.reset();
        platform::ReloadSettings();
        std::error_code ignored;
        if (FOwnsFile)
            std::filesystem::remove(FFile, ignored);
    }
    TDriveSettings(const TDriveSettings&) = delete;
    TDriveSettings& operator=(const TDriveSettings&) = delete;

    const std::filesystem::path& File() const { return FFile; }

private:
    static std::filesystem::path NewTemporaryFile() {
        std::string pattern = std::filesystem::temp_directory_path() / "veltrix-settings-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error("cannot make a settings file");
        ::close(fd);
        return pattern;
    }

    std::filesystem::path FFile;
    std::unique_ptr<TScopedEnv> FConfig;
    bool FOwnsFile = false;
};

} // namespace veltrixtest
