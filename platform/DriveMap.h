// The drive map: which host folder stands for each Windows drive (setting `Drives`), and the
// per-drive current directories of the process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TDriveMapping {
    char Letter;          // upper case
    std::string HostRoot; // absolute, no trailing "/" but for the host root itself
};

class TDriveMap {
public:
    TDriveMap() = default;
    explicit TDriveMap(std::vector<TDriveMapping> drives);

    // Parses the setting's form "C=/srv/ws/c;D=/mnt/d" (blanks around the parts and an empty
    // last part allowed). Throws ESettingsError naming the setting for anything else.
    static TDriveMap Parse(std::string_view spec);

    const std::vector<TDriveMapping>& Drives() const { return FDrives; } // in letter order
    const TDriveMapping* Find(char letter) const;                        // either letter case

    // The Windows path of an absolute, normalised host path through the drive whose folder is
    // the longest one holding it; names become CP1250. None when no drive holds it.
    std::optional<std::string> WindowsPathFor(std::string_view hostPath) const;

private:
    std::vector<TDriveMapping> FDrives;
};

// The drive map of the `Drives` setting, built on first use and again after ReloadSettings
// (drive folders that exist are taken with their symbolic links resolved, so the longest match
// sees real folders).
std::shared_ptr<const TDriveMap> CurrentDriveMap();

// The current directory (Windows path, a trailing backslash only for a root) of one drive;
// "X:\" for a drive never made current. Starts from the host's current directory.
std::string CurrentDirectoryOfDrive(char letter);
std::string CurrentDirectoryPath();
char CurrentDriveLetter();
void RecordCurrentDirectory(const std::string& expandedFolder);

// Lexical clean-up of an absolute host path: "." and empty parts dropped, ".." taken back.
std::string NormalHostPath(std::string_view absoluteHostPath);

} // namespace platform
