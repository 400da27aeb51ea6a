#include "platform/Files.h"

#include "platform/DriveMap.h"
#include "platform/FileAttributes.h"
#include "platform/HostFiles.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"
#include "platform/PinnedFolder.h"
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
        const ssize_t n = ReadHostFd(from, buffer, sizeof buffer);
        if (n <= 0)
            return n == 0;
        if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n))))
            return false;
    }
}

// Copies a host file over `to`, a host path whose folder may be a held one (TPinnedEntry): the
// copy is written beside the target and renamed into its place, so the target is whole or as it
// was, and a link in the target's place is replaced rather than written through.
bool CopyHostFile(const std::string& from, const std::string& to) {
    THostFd source(OpenHostFile(from, O_RDONLY));
    struct stat info {};
    if (!source.IsOpen() || ::fstat(source.Get(), &info) != 0)
        return false;
    // The source may be read while others read it, not while someone holds it exclusively.
    if (::flock(source.Get(), LOCK_SH | LOCK_NB) != 0)
        return false;
    THostReplacement copy(to);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    return copy.IsOpen() && CopyBytes(source.Get(), copy.Handle()) &&
           ::futimens(copy.Handle(), times) == 0 && copy.Commit(info.st_mode & 07777, false);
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
    TPinnedEntry folder;
    struct stat info {};
    return folder.Open(path) && folder.Status(info) && S_ISDIR(info.st_mode) &&
           ::unlinkat(folder.Folder(), folder.Name().c_str(), AT_REMOVEDIR) == 0;
}

bool FileExists(const std::string& path) {
    THostFile file;
    struct stat info {};
    return TryLocateHostFile(path, file) && file.Exists && StatFollowing(file, info) &&
           S_ISREG(info.st_mode);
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
    TPinnedEntry entry;
    if (!entry.Open(path))
        return false;
    // A link has no mode of its own, and the file it names is not the one asked for: refused.
    THostFd file(::openat(entry.Folder(), entry.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    const mode_t mode =
        (attributes & faReadOnly) != 0 ? info.st_mode & ~mode_t(0222) : info.st_mode | S_IWUSR;
    // Through the descriptor, so the file changed is the one just looked at.
    return ::chmod(("/proc/self/fd/" + std::to_string(file.Get())).c_str(), mode & 07777) == 0;
}

bool DeleteFile(const std::string& path) {
    TPinnedEntry entry;
    struct stat info {};
    if (!entry.Open(path) || !entry.Status(info) || S_ISDIR(info.st_mode))
        return false;
    if (S_ISREG(info.st_mode) &&
        ((info.st_mode & S_IWUSR) == 0 || IsHostFileInUse(entry.HeldPath())))
        return false;
    return ::unlinkat(entry.Folder(), entry.Name().c_str(), 0) == 0; // a link goes, not its file
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    THostFile source;
    TPinnedEntry target;
    if (!TryLocateHostFile(from, source) || !source.Exists || !target.Open(to))
        return false;
    struct stat info {};
    if (target.Status(info)) {
        // A link in the target's place is looked through for these checks, then replaced.
        const bool named = !S_ISLNK(info.st_mode) || ::stat(target.HeldPath().c_str(), &info) == 0;
        if (failIfExists || !named || S_ISDIR(info.st_mode) || (info.st_mode & S_IWUSR) == 0 ||
            IsHostFileInUse(target.HeldPath()))
            return false;
    }
    return CopyHostFile(source.Path, target.HeldPath());
}

bool MoveFile(const std::string& from, const std::string& to) {
    TPinnedEntry source, target;
    struct stat moved {};
    struct stat replaced {};
    if (!source.Open(from) || !source.Status(moved) || !target.Open(to))
        return false;
    const bool targetExists = target.Status(replaced);
    if (targetExists && !SameHostFile(moved, replaced))
        return false;
    if (S_ISREG(moved.st_mode) && IsHostFileInUse(source.HeldPath()))
        return false;
    const std::string& literal = target.WrittenName();
    if (targetExists && target.Name() == literal)
        return true; // the file already bears that name
    if (::renameat2(source.Folder(), source.Name().c_str(), target.Folder(), literal.c_str(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) { // a file system without no-replace renames
        struct stat info {};
        return (targetExists ||
                ::fstatat(target.Folder(), literal.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) &&
               ::renameat(source.Folder(), source.Name().c_str(), target.Folder(),
                          literal.c_str()) == 0;
    }
    if (errno != EXDEV || !S_ISREG(moved.st_mode))
        return false;
    return CopyHostFile(source.HeldPath(), target.HeldPath(literal)) &&
           ::unlinkat(source.Folder(), source.Name().c_str(), 0) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return MoveFile(from, to);
}

} // namespace platform
