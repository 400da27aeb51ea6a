// Whole-file reads and small helpers on host files (UTF-8 host paths), the ground under the ini
// files, the settings file, CopyFile and the file replacements (see ReplacingFile.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// A host file descriptor, closed when it goes.
class THostFd {
public:
    explicit THostFd(int fd = -1) : FFd(fd) {}
    ~THostFd();
    THostFd(const THostFd&) = delete;
    THostFd& operator=(const THostFd&) = delete;

    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    // Closes it now; false when the close reports that written data did not reach the file.
    bool Close();

private:
    int FFd;
};

// The whole file; false when it cannot be read (a missing file included), with errno saying why.
// With `followLinks` false a symbolic link in the file's place is not read (ELOOP).
bool ReadHostFile(const std::string& hostPath, std::string& contents, bool followLinks = true);

// Writes all bytes to a descriptor (EINTR and short writes handled).
bool WriteAll(int fd, std::string_view bytes);

// An exclusive kernel lock (flock) on a host folder. A thread that waits for a folder's lock
// while it holds that lock already (the installer holds its own folder, then writes an ini file
// that lies there) shares the lock it holds instead of waiting for itself: the lock stays until
// its last holder lets go. A try without waiting is refused by every other holder, the thread's
// own included, and other threads and processes are kept out as by any lock.
using TFolderLockHold = std::shared_ptr<const THostFd>;
// The lock on the folder open as `folder` (a descriptor handed over, closed here when the lock
// cannot be had). Null when it cannot be had, with errno saying why: EWOULDBLOCK when another
// holds it and `wait` is false.
TFolderLockHold LockHostFolder(int folder, bool wait);

// Serialises the read-change-replace of a host file among the suite's processes (both programs
// take it): an exclusive lock on the folder that holds the file, held while the object lives.
// The folder is locked rather than the file itself, since a replacement puts a new file in the
// old one's place (a lock on the old one would then guard nothing), the file may not exist yet,
// and a lock on the file would stand in the way of its share-mode opens. Nothing is left behind.
class THostWriteLock {
public:
    // Waits for the lock on the folder of `hostPath`. IsHeld() is false when the folder cannot
    // be opened (Error() says why, as errno does).
    explicit THostWriteLock(const std::string& hostPath);
    bool IsHeld() const { return FHold != nullptr; }
    int Error() const { return FError; }

private:
    TFolderLockHold FHold;
    int FError = 0;
};

// The system's text for errno value `error` ("No space left on device"), the same in every locale.
std::string ErrorText(int error);

// True when another opener holds a share-mode lock (flock) on the host file.
bool IsHostFileInUse(const std::string& hostPath);

// The mode a new file gets from open(O_CREAT, 0666) under the process's umask.
mode_t NewFileMode();

} // namespace platform
