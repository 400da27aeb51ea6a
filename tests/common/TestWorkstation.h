// The workstation a test works on: one host folder per drive letter under a temporary folder of
// its own, the settings file that maps them (named by VELTRIX_CONFIG while the workstation lives,
// then the previous settings come back), and helpers that lay out and read back files by their
// Windows paths. Built on the testbed's workstation, which lays out whole installations.
#pragma once

#include "testbed/workstation/uWorkstation.h"
#include "tests/common/DriveSettings.h"
#include "tests/common/TemporaryFolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrixtest {

class TTestWorkstation {
public:
    // `driveLetters`: the drives that exist ("CD": C: and D:); `moreSettings`: further
    // "name=value" lines of the settings file's section Settings.
    explicit TTestWorkstation(const std::string& driveLetters = "CD",
                              const std::string& moreSettings = "");
    ~TTestWorkstation();
    TTestWorkstation(const TTestWorkstation&) = delete;
    TTestWorkstation& operator=(const TTestWorkstation&) = delete;

    // The testbed's builder on the same drives, for installations, registration records and
    // databases.
    const testbed::TWorkstation& Drives() const { return FDrives; }
    // The host folder that holds the drive folders ("c", "d", ...) and the settings file.
    const std::filesystem::path& Root() const { return FFolder.Path(); }
    const std::filesystem::path& SettingsFile() const { return FSettings->File(); }

    // The settings file written anew and loaded: the given drive map (as the setting Drives
    // writes it) or the workstation's own, and further lines.
    void UseSettings(const std::string& drives, const std::string& moreSettings) const;
    void UseSettings(const std::string& moreSettings) const;

    // The host path of a Windows path on one of the drives, names taken as they are written (the
    // suite's own lookup in any letter case is platform::HostPathForFile).
    std::filesystem::path Host(std::string_view windowsPath) const;

    // Files and folders by Windows path; folders on the way to a written file are made.
    void WriteFile(std::string_view windowsPath, std::string_view bytes) const;
    // The file's bytes, or "<missing>" when there is no such file.
    std::string ReadFile(std::string_view windowsPath) const;
    bool Exists(std::string_view windowsPath) const;
    void MakeFolder(std::string_view windowsPath) const;
    // Removes a file, or a folder with everything in it.
    void Remove(std::string_view windowsPath) const;
    // The names in a folder, sorted, hidden ones included, each folder marked with a trailing "/".
    std::vector<std::string> Names(std::string_view windowsFolder) const;
    // The owner's write right taken away or given back.
    void SetReadOnly(std::string_view windowsPath, bool readOnly) const;
    bool IsReadOnly(std::string_view windowsPath) const;

    // The stand-in client program the build made, copied to `windowsPath` and stamped with a
    // version ("2.1.0.108").
    void InstallClient(std::string_view windowsPath, const std::string& version) const;

private:
    TTemporaryFolder FFolder;
    testbed::TWorkstation FDrives;
    mutable std::unique_ptr<TDriveSettings> FSettings;
};

// The stand-in client program veltrixcli.exe of this build, as a host path.
std::filesystem::path StandInClient();

// Makes a Windows folder the process's current directory while it lives.
class TCurrentDirectory {
public:
    explicit TCurrentDirectory(const std::string& windowsFolder);
    ~TCurrentDirectory();
    TCurrentDirectory(const TCurrentDirectory&) = delete;
    TCurrentDirectory& operator=(const TCurrentDirectory&) = delete;

private:
    std::filesystem::path FPrevious;
};

} // namespace veltrixtest
