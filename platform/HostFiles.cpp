/*
 * Wraps host descriptors, opens and whole-file reads so that only regular files are kept, and
 * hands out exclusive folder locks. OpenHostFile checks the file's type before and after the open.
 * ReadHostFile loops over ReadHostFd. LockHostFolder keeps a thread-local list of the locks it has
 * granted, held by weak pointers, so a waiting call from the same thread for a folder it already
 * holds gets that hold back. THostWriteLock locks the folder of a path this way.
 */
#include "platform/HostFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

THostFd::~THostFd() {
    if (FFd >= 0)
        ::close(FFd);
}

bool THostFd::Close() {
    // The member is set to -1 before the close runs, so the destructor never closes it a second
    // time, even when this close fails.
    return ::close(std::exchange(FFd, -1)) == 0;
}

int THostFd::Release() {
    return std::exchange(FFd, -1);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int OpenHostFile(const std::string& hostPath, int flags, mode_t mode) {
    const auto refuse = [](const struct stat& info) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
        return -1;
    };
    struct stat info {};
    // When this stat fails (for example, a missing file about to be made with O_CREAT), the open
    // below decides and reports its own errno.
    if (::fstatat(AT_FDCWD, hostPath.c_str(), &info,
                  (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
        !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) // a link here: the open refuses it
        return refuse(info);
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no partner. Every early
    // return closes the descriptor through THostFd.
    THostFd fd(::open(hostPath.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd.IsOpen())
        return -1;
    if (::fstat(fd.Get(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode))
        return refuse(info);
    // The descriptor leaves THostFd only after both checks have passed.
    return fd.Release();
}

ssize_t ReadHostFd(int fd, void* buffer, size_t count, off_t offset) {
    for (;;) {
        const ssize_t n =
            offset < 0 ? ::read(fd, buffer, count) : ::pread(fd, buffer, count, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool ReadHostFile(const std::string& hostPath, std::string& contents, bool followLinks) {
    THostFd fd(OpenHostFile(hostPath, O_RDONLY | (followLinks ? 0 : O_NOFOLLOW)));
    if (!fd.IsOpen())
        return false;
    contents.clear();
    // On a failed read, the bytes read so far stay in `contents`.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ReadHostFd(fd.Get(), buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        contents.append(buffer, static_cast<size_t>(n));
    }
}

namespace {

int OpenFolderOf(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    // For example, "a/b.ini" gives "a/", "b.ini" gives "." and "/x" gives "/".
    const std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash + 1);
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

namespace {

// The folder locks that the calling thread holds, by the folder's identity; an entry whose hold
// has gone is dropped when the next lock is asked for.
struct THeldFolderLock {
    dev_t Device;
    ino_t Inode;
    std::weak_ptr<const THostFd> Hold;
};
thread_local std::vector<THeldFolderLock> tHeldFolderLocks;

} // namespace

TFolderLockHold LockHostFolder(int folder, bool wait) {
    if (folder < 0)
        return nullptr;
    // The shared pointer is the hold itself. Returning on any path that drops it closes the folder
    // and frees its flock.
    auto opened = std::make_shared<const THostFd>(folder);
    struct stat info {};
    if (::fstat(opened->Get(), &info) != 0)
        return nullptr;
    // Expired entries go first, so a device and inode whose hold has already ended are not
    // matched.
    std::erase_if(tHeldFolderLocks,
                  [](const THeldFolderLock& held) { return held.Hold.expired(); });
    // The descriptor just opened is closed when the existing hold is returned. A try without
    // waiting skips this step, and flock on this separate open refuses it.
    if (wait)
        for (const THeldFolderLock& held : tHeldFolderLocks)
            if (held.Device == info.st_dev && held.Inode == info.st_ino)
                return held.Hold.lock();
    while (::flock(opened->Get(), LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR) {
            // Saved because closing the descriptor in reset can change errno.
            const int error = errno;
            opened.reset();
            errno = error;
            return nullptr;
        }
    }
    // The list keeps only weak pointers, so it never keeps a lock alive by itself.
    tHeldFolderLocks.push_back({info.st_dev, info.st_ino, opened});
    return opened;
}

THostWriteLock::THostWriteLock(const std::string& hostPath)
    : FHold(LockHostFolder(OpenFolderOf(hostPath), true)) {
    if (!FHold)
        FError = errno;
}

std::string ErrorText(int error) {
    // Returns null for an unknown value, which is then shown as, for example, "Unknown error
    // 12345".
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "Unknown error " + std::to_string(error);
}

bool IsHostFileInUse(const std::string& hostPath) {
    const THostFd fd(OpenHostFile(hostPath, O_RDONLY | O_NOFOLLOW));
    // The probe opens the file on its own. A lock it gets here is released when `fd` closes. A
    // failed open gives false.
    return fd.IsOpen() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

mode_t NewFileMode() {
    std::string status;
    if (ReadHostFile("/proc/self/status", status)) {
        const size_t at = status.find("Umask:");
        if (at != std::string::npos)
            return 0666 & ~static_cast<mode_t>(std::strtoul(status.c_str() + at + 6, nullptr, 8));
    }
    return 0644;
}

} // namespace platform
