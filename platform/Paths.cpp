/*
 * Turns Windows paths into absolute drive paths, then into host paths through the drive map, and
 * back. ExpandFileName resolves a path against the current drive and directories, and Normalise
 * drops "." and empty parts and stops ".." at the root. LocateHostFile splits the result below the
 * drive root and converts each part to a host name. It tries the exact host path first and falls
 * back to a case-insensitive walk only when that lstat fails. WindowsPathForHost resolves host
 * links before asking the drive map; the remaining functions cut path strings the class library's
 * way.
 */
#include "platform/Paths.h"

#include "platform/DriveMap.h"
#include "platform/Exceptions.h"
#include "platform/FolderNameIndex.h"
#include "platform/HostNames.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace platform {
namespace {

bool IsDelimiter(char c) {
    return c == '\\' || c == '/';
}

bool HasDriveLetter(const std::string& p) {
    // Setting bit 0x20 folds an upper-case ASCII letter to lower case, so only A–Z and a–z pass as
    // a drive letter.
    return p.size() >= 2 && p[1] == ':' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z');
}

std::string WithBackslashes(std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

// "X:" followed by the normalised parts of `rest`; ".." stops at the root.
std::string Normalise(const std::string& drive, const std::string& rest, bool trailing) {
    std::vector<std::string_view> parts;
    const std::string_view text(rest);
    size_t i = 0;
    // Running to i == size lets a final empty part be seen and skipped. Example: drive "C:", rest
    // "\a\.\b\..\c\", trailing true gives parts a, c and the result "C:\a\c\".
    while (i <= text.size()) {
        const size_t end = std::min(text.find('\\', i), text.size());
        const std::string_view part = text.substr(i, end - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out = drive + "\\";
    for (size_t k = 0; k < parts.size(); ++k)
        out.append(parts[k]).append(k + 1 < parts.size() || trailing ? "\\" : "");
    return out;
}

[[noreturn]] void NoDrive(const std::string& path) {
    throw EOSError("The path " + path + " lies on no drive of the Drives setting");
}

std::string Child(const std::string& folder, const std::string& name) {
    // Keeps a child of "/" from becoming "//name".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The parts of an expanded path below its drive root, in CP1250.
std::vector<std::string> PartsBelowRoot(const std::string& full) {
    std::vector<std::string> parts;
    // Starts at 3 to skip "X:\": LocateHostFile calls this only after HasDriveLetter, and
    // Normalise always writes the backslash after the drive.
    size_t i = 3;
    while (i < full.size()) {
        const size_t end = std::min(full.find('\\', i), full.size());
        if (end > i)
            parts.push_back(full.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

// Walks the parts from `start` on, each one as written or else without regard to letter case;
// the parts below the first one that is missing are taken as written.
THostFile WalkIgnoringCase(std::string folder, const std::vector<std::string>& parts,
                           size_t start) {
    THostFile result;
    struct stat info {};
    for (size_t i = start; i < parts.size(); ++i) {
        std::string next = Child(folder, HostNameFromWindows(parts[i]));
        // The host name as written comes first; only a miss lists the folder for a
        // case-insensitive match.
        if (::lstat(next.c_str(), &info) != 0) {
            const std::string match = FindNameIgnoringCase(folder, parts[i]);
            // When neither spelling exists, the rest of the path is appended as written and Exists
            // stays false.
            if (match.empty() || ::lstat((next = Child(folder, match)).c_str(), &info) != 0) {
                result.Path = folder;
                for (size_t k = i; k < parts.size(); ++k)
                    result.Path = Child(result.Path, HostNameFromWindows(parts[k]));
                return result;
            }
        }
        folder = std::move(next);
    }
    result.Path = std::move(folder);
    result.Exists = true;
    // info holds the lstat of the last part found, from whichever of the two lstat calls
    // succeeded.
    result.Info = info;
    return result;
}

std::string ResolvedHostPath(const std::string& hostPath) {
    std::string absolute = hostPath;
    // A relative host path is taken against the process's current directory.
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr)
            throw EOSError("The current host folder cannot be read");
        absolute = std::string(cwd) + "/" + absolute;
    }
    absolute = NormalHostPath(absolute);
    char resolved[PATH_MAX];
    // When the entry itself is missing, its parent is resolved and the name appended. Example:
    // "/srv/link/new.txt" with /srv/link resolving to /data/x gives "/data/x/new.txt".
    if (::realpath(absolute.c_str(), resolved) != nullptr)
        return resolved;
    const size_t slash = absolute.rfind('/');
    const std::string parent = slash == 0 ? "/" : absolute.substr(0, slash);
    if (::realpath(parent.c_str(), resolved) != nullptr)
        return Child(resolved, absolute.substr(slash + 1));
    return absolute;
}

} // namespace

std::string ExpandFileName(const std::string& path) {
    if (path.empty())
        return {};
    const std::string p = WithBackslashes(path);
    // A UNC path comes back unchanged except that its slashes are now backslashes.
    if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\')
        return p;
    const bool trailing = p.back() == '\\';
    if (HasDriveLetter(p)) {
        if (p.size() > 2 && p[2] == '\\')
            return Normalise(p.substr(0, 2), p.substr(2), trailing);
        // "X:name" is relative to drive X's own current directory. Example: "D:sub" with "D:\work"
        // gives Normalise("D:", "\work\sub") = "D:\work\sub".
        const std::string base = CurrentDirectoryOfDrive(p[0]);
        return Normalise(base.substr(0, 2), base.substr(2) + "\\" + p.substr(2), trailing);
    }
    // A rooted path takes the current drive: "\tmp\x.xml" on drive C becomes "C:\tmp\x.xml".
    if (p[0] == '\\')
        return Normalise(std::string(1, CurrentDriveLetter()) + ":", p, trailing);
    const std::string base = CurrentDirectoryPath();
    return Normalise(base.substr(0, 2), base.substr(2) + "\\" + p, trailing);
}

THostFile LocateHostFile(const std::string& windowsPath) {
    // The host calls take C strings, so a NUL would cut the path short; it is refused before
    // anything else.
    if (windowsPath.find('\0') != std::string::npos)
        throw EOSError("A path holds a NUL character");
    const std::string full = ExpandFileName(windowsPath);
    if (!HasDriveLetter(full))
        NoDrive(windowsPath);
    const auto map = CurrentDriveMap();
    const TDriveMapping* drive = map->Find(full[0]);
    if (drive == nullptr)
        NoDrive(windowsPath);
    const std::vector<std::string> parts = PartsBelowRoot(full);
    THostFile exact;
    exact.Path = drive->HostRoot;
    for (const auto& part : parts)
        exact.Path = Child(exact.Path, HostNameFromWindows(part));
    // A path that exists as written costs this one lstat.
    if (::lstat(exact.Path.c_str(), &exact.Info) == 0) {
        exact.Exists = true;
        return exact;
    }
    // No parts means the drive root itself is missing; it is returned with Exists false.
    if (parts.empty())
        return exact;
    // The usual miss is a name that is not there in a folder that is: try that folder first.
    std::string parent = drive->HostRoot;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        parent = Child(parent, HostNameFromWindows(parts[i]));
    struct stat info {};
    // When the parent exists as written, only the last part needs a case-insensitive lookup; stat
    // here follows links.
    if (parts.size() > 1 && ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return WalkIgnoringCase(parent, parts, parts.size() - 1);
    return WalkIgnoringCase(drive->HostRoot, parts, 0);
}

bool TryLocateHostFile(const std::string& windowsPath, THostFile& file) {
    try {
        // file is assigned only on success, so a false result leaves it untouched.
        file = LocateHostFile(windowsPath);
        return true;
    } catch (const EOSError&) {
        return false;
    }
}

std::string HostPathForFile(const std::string& windowsPath) {
    return LocateHostFile(windowsPath).Path;
}

std::string WindowsPathForHost(const std::string& hostPath) {
    if (hostPath.empty() || hostPath.find('\0') != std::string::npos)
        throw EOSError("An empty host path lies on no drive");
    const std::string resolved = ResolvedHostPath(hostPath);
    const auto windows = CurrentDriveMap()->WindowsPathFor(resolved);
    if (!windows)
        throw EOSError("The host path " + WindowsNameFromHost(resolved) +
                       " lies on no drive of the Drives setting");
    return *windows;
}

std::string ModuleFileName() {
    char buffer[PATH_MAX];
    // readlink returns a length and no terminating NUL, so the string is built from n bytes.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        throw EOSError("The program's own file cannot be read from /proc/self/exe");
    const std::string host(buffer, static_cast<size_t>(n));
    try {
        return WindowsPathForHost(host);
    } catch (const EOSError&) {
        throw EOSError("The program file " + WindowsNameFromHost(host) +
                       " lies on no drive: the Drives setting must map a drive to a folder that "
                       "holds it");
    }
}

std::vector<std::string> GetLogicalDriveStrings() {
    std::vector<std::string> roots;
    for (const auto& d : CurrentDriveMap()->Drives())
        roots.push_back(std::string(1, d.Letter) + ":\\");
    return roots;
}

std::string WindowsFolder() {
    return "C:\\windows";
}

std::string DocumentsFolder() {
    static constexpr char NoDocuments[] = "Could not determine My Documents path";
    const std::string folder = DocumentsHostFolder();
    if (folder.empty())
        throw EOSError(NoDocuments);
    try {
        const std::string windows = WindowsPathForHost(folder);
        // A trailing delimiter is dropped except from a bare root, which would otherwise shrink to
        // "X:".
        return windows.size() > 3 ? ExcludeTrailingPathDelimiter(windows) : windows;
    } catch (const EOSError&) {
        // Both no folder at all and a folder on no drive give the same message.
        throw EOSError(NoDocuments);
    }
}

std::string ExtractFilePath(const std::string& path) {
    // ":" counts as a delimiter, so "C:x" gives "C:".
    const size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    const size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFileExt(const std::string& path) {
    // Delimiters are searched too, so a dot in a folder name does not count: "C:\a.b\c" gives ""
    // and "x.tar.gz" gives ".gz".
    const size_t pos = path.find_last_of("\\/:.");
    return pos != std::string::npos && path[pos] == '.' ? path.substr(pos) : std::string();
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    return !path.empty() && IsDelimiter(path.back()) ? path : path + "\\";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    return !path.empty() && IsDelimiter(path.back()) ? path.substr(0, path.size() - 1) : path;
}

bool IsDriveRoot(const std::string& expandedPath) {
    return expandedPath.size() == 3 && HasDriveLetter(expandedPath) && expandedPath[2] == '\\';
}

} // namespace platform
