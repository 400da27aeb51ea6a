#include "platform/Files.h"

#include "platform/DriveMap.h"
#include "platform/FileAttributes.h"
#include "platform/HostFiles.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// The entry's own status, or that of the file a link leads to.
bool StatFollowing(const THostFile& file, struct stat& info) {
    if (!S_ISLNK(file.Info.st_mode)) {
        info = file.Info;
        return true;
    }
    return ::stat(file.Path.c_str(), &info) == 0;
}

bool CopyBytes(int from, int to) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break; // no in-kernel copy between these files: copy through a buffer
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n))))
            return false;
    }
}

bool CopyHostFile(const std::string& from, const std::string& to) {
    THostFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (source.Get() < 0 || ::fstat(source.Get(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    // The source may be read while others read it, not while someone holds it exclusively.
    if (::flock(source.Get(), LOCK_SH | LOCK_NB) != 0)
        return false;
    return ReplaceHostFile(
        to, info.st_mode & 07777,
        [&](int fd) {
            const struct timespec times[2] = {info.st_atim, info.st_mtim};
            return CopyBytes(source.Get(), fd) && ::futimens(fd, times) == 0;
        },
        false, info.st_size);
}

// The host path of a target named as written in its (located) folder: the name a new file or
// a change of letter case gets.
bool LiteralTarget(const std::string& path, std::string& host) {
    THostFile folder;
    const std::string expanded = ExpandFileName(path);
    if (!TryLocateHostFile(ExtractFilePath(expanded), folder))
        return false;
    host = folder.Path + (folder.Path == "/" ? "" : "/") +
           HostNameFromWindows(ExtractFileName(expanded));
    return true;
}

bool SameHostFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string GetCurrentDirectory() {
    return CurrentDirectoryPath();
}

bool SetCurrentDirectory(const std::string& path) {
    if (path.empty())
        return false;
    THostFile folder;
    struct stat info {};
    if (!TryLocateHostFile(path, folder) || !folder.Exists ||
        ::stat(folder.Path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        ::chdir(folder.Path.c_str()) != 0)
        return false;
    RecordCurrentDirectory(ExpandFileName(path));
    return true;
}

bool CreateDirectory(const std::string& path) {
    THostFile folder;
    return TryLocateHostFile(path, folder) && !folder.Exists &&
           ::mkdir(folder.Path.c_str(), 0777) == 0;
}

bool RemoveDirectory(const std::string& path) {
    THostFile folder;
    return TryLocateHostFile(path, folder) && folder.Exists && S_ISDIR(folder.Info.st_mode) &&
           ::rmdir(folder.Path.c_str()) == 0;
}

bool FileExists(const std::string& path) {
    THostFile file;
    struct stat info {};
    return TryLocateHostFile(path, file) && file.Exists && StatFollowing(file, info) &&
           !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    THostFile file;
    struct stat info {};
    return TryLocateHostFile(path, file) && file.Exists && StatFollowing(file, info) &&
           S_ISDIR(info.st_mode);
}

unsigned GetFileAttributes(const std::string& path) {
    THostFile file;
    if (!TryLocateHostFile(path, file) || !file.Exists)
        return faInvalid;
    struct stat info {};
    const bool link = S_ISLNK(file.Info.st_mode);
    if (!StatFollowing(file, info))
        info = file.Info; // a link that leads nowhere is a file of its own
    const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(ExpandFileName(path)));
    unsigned attr = AttributesOf(name, info, false);
    if (link && S_ISDIR(info.st_mode))
        attr |= faReparsePoint;
    return attr;
}

bool SetFileAttributes(const std::string& path, unsigned attributes) {
    THostFile file;
    struct stat info {};
    if (!TryLocateHostFile(path, file) || !file.Exists || !StatFollowing(file, info))
        return false;
    const mode_t mode =
        (attributes & faReadOnly) != 0 ? info.st_mode & ~mode_t(0222) : info.st_mode | S_IWUSR;
    return ::chmod(file.Path.c_str(), mode & 07777) == 0;
}

bool DeleteFile(const std::string& path) {
    THostFile file;
    if (!TryLocateHostFile(path, file) || !file.Exists || S_ISDIR(file.Info.st_mode))
        return false;
    if (S_ISREG(file.Info.st_mode) &&
        ((file.Info.st_mode & S_IWUSR) == 0 || IsHostFileInUse(file.Path)))
        return false;
    return ::unlink(file.Path.c_str()) == 0;
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    THostFile source, target;
    if (!TryLocateHostFile(from, source) || !source.Exists || !TryLocateHostFile(to, target))
        return false;
    if (target.Exists) {
        struct stat info {};
        if (failIfExists || !StatFollowing(target, info) || S_ISDIR(info.st_mode) ||
            (info.st_mode & S_IWUSR) == 0 || IsHostFileInUse(target.Path))
            return false;
    }
    return CopyHostFile(source.Path, target.Path);
}

bool MoveFile(const std::string& from, const std::string& to) {
    THostFile source, target;
    std::string literal;
    if (!TryLocateHostFile(from, source) || !source.Exists || !TryLocateHostFile(to, target) ||
        !LiteralTarget(to, literal))
        return false;
    if (target.Exists && !SameHostFile(source.Info, target.Info))
        return false;
    if (S_ISREG(source.Info.st_mode) && IsHostFileInUse(source.Path))
        return false;
    if (literal == source.Path)
        return true;
    if (::renameat2(AT_FDCWD, source.Path.c_str(), AT_FDCWD, literal.c_str(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) { // a file system without no-replace renames
        struct stat info {};
        return (target.Exists || ::lstat(literal.c_str(), &info) != 0) &&
               ::rename(source.Path.c_str(), literal.c_str()) == 0;
    }
    if (errno != EXDEV || !S_ISREG(source.Info.st_mode))
        return false;
    return CopyHostFile(source.Path, literal) && ::unlink(source.Path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return MoveFile(from, to);
}

} // namespace platform
