// Windows paths inside the suite, host paths at the file system.
//
// Every path the suite forms is a Windows path in CP1250: a drive letter, backslashes, "." and
// ".." parts. "/" counts as a separator too, so a host-looking path such as /tmp/x.xml is the
// rooted path \tmp\x.xml on the current drive. The drive map (setting `Drives`) says which host
// folder stands for each drive; ".." never leads above a drive's root, so a Windows path never
// reaches outside its drive's folder.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform {

// The absolute form of a path (GetFullPathNameA): against the current directory, the current
// drive for a rooted path, and drive X's own current directory for "X:name"; "." and ".."
// resolved; a trailing backslash kept. An empty path stays empty; a UNC path (\\server\share)
// is returned as it stands (no drive holds it).
std::string ExpandFileName(const std::string& path);

// Where a Windows path lies on the host. Each part that does not exist as written is looked up
// in its folder without regard to letter case (the exact name first, so a path that exists as
// written costs one lstat); parts below the first missing one are taken as written.
struct THostFile {
    std::string Path;    // the host path (UTF-8)
    bool Exists = false; // the name exists (a symbolic link counts, whatever it points at)
    struct stat Info {}; // lstat of Path when it exists
};
// Throws EOSError when the path lies on no mapped drive, is a UNC path or holds a NUL byte.
THostFile LocateHostFile(const std::string& windowsPath);
// The same without the error: false where LocateHostFile throws.
bool TryLocateHostFile(const std::string& windowsPath, THostFile& file);
std::string HostPathForFile(const std::string& windowsPath);

// The Windows path of a host path (relative to the host's current directory) through the drive
// with the longest matching folder. Throws EOSError naming the setting when no drive holds it.
std::string WindowsPathForHost(const std::string& hostPath);

// The running program's own path (GetModuleFileNameA). Throws EOSError naming the `Drives`
// setting when the program lies on no drive.
std::string ModuleFileName();

// The mapped drive roots in letter order: "C:\", "D:\", ... (GetLogicalDriveStrings).
std::vector<std::string> GetLogicalDriveStrings();

// The Windows folder (where a bare ini file name points): C:\windows.
std::string WindowsFolder();

// The user's documents folder as a Windows path without a trailing backslash (SHGetFolderPathA
// with CSIDL_PERSONAL): the XDG documents folder ($XDG_DOCUMENTS_DIR, else the user-dirs.dirs
// entry, else ~/Documents), or the home folder when that does not exist. Throws EOSError
// "Could not determine My Documents path" when there is none or it lies on no drive.
std::string DocumentsFolder();

// Path pieces as the class library cuts them; "\", "/" and ":" end a folder part.
std::string ExtractFilePath(const std::string& path); // up to and including the last delimiter
std::string ExtractFileName(const std::string& path); // after the last delimiter
std::string ExtractFileExt(const std::string& path);  // from the name's last "." on, or empty
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);

// True for "X:\" (an expanded path that names a drive root).
bool IsDriveRoot(const std::string& expandedPath);

} // namespace platform
