// Opens and whole-file reads and small helpers on host files (UTF-8 host paths), the ground under
// every file the suite reads: the file streams, the ini files, the settings file, CopyFile, the
// version reader, the pages and the file replacements (see ReplacingFile.h).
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
    // Hands the descriptor over: the caller closes it.
    int Release();

private:
    int FFd;
};

// Opens a host file for reading or writing (`flags` as for open(2), O_CREAT with `mode`) and
// keeps it only when it is a regular file, so that nothing planted at a name the programs use can
// hold them: a named pipe without a writer (or, for writing, without a reader), a socket or a
// device is refused, with a folder, before the program would wait in the open or in a read. It is
// looked at before the open, so a device found there is not opened (an open alone can act on
// one), and the descriptor is looked at again after it, so a file swapped in between is refused
// before anything is read (a terminal swapped in never becomes the controlling one).
// -1 with errno for a refusal: EISDIR for a folder, ENXIO for any other file that is no regular
// file, else the open's own. A link is followed unless `flags` hold O_NOFOLLOW. The descriptor is
// close-on-exec and stays non-blocking: that changes nothing for a file on disk, and a file that
// would still make a read wait (some of /proc) then fails the read with EAGAIN (see ReadHostFd).
int OpenHostFile(const std::string& hostPath, int flags, mode_t mode = 0);

// One read of up to `count` bytes, at `offset` when it is not negative, else at the file's
// position; EINTR is retried. -1 with errno for a failure, and a read that would wait (EAGAIN)
// is one, so that no caller takes it for the end of the file or waits for it.
ssize_t ReadHostFd(int fd, void* buffer, size_t count, off_t offset = -1);

// The whole file, opened as OpenHostFile opens it; false when it cannot be read (a missing file
// and a special file included), with errno saying why. With `followLinks` false a symbolic link in
// the file's place is not read (ELOOP).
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
