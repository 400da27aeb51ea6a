/*
 * Opens a file stream on a host descriptor: the Windows path is mapped to a host path, opened with
 * flags from the open mode, then locked with flock according to the share mode, every failure
 * raising the create or open exception. Reads loop to the full count and throw on error; writes
 * loop too but keep errno for WriteErrorMessage instead of throwing.
 */
#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/HostFiles.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : FFileName(fileName) {
    // fmCreate fills the whole high byte, so a create is told by that byte alone; e.g. fmCreate |
    // fmShareDenyWrite is still a create and is locked exclusively below.
    const bool create = (mode & 0xFF00) == fmCreate;
    int flags = O_CLOEXEC;
    if (create)
        flags |= O_RDWR | O_CREAT;
    else if ((mode & 3) == fmOpenWrite)
        flags |= O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;
    // A write never goes through a link to a file elsewhere.
    if ((flags & O_ACCMODE) != O_RDONLY)
        flags |= O_NOFOLLOW;

    // Every failure path ends here, so callers see only EFCreateError or EFOpenError with the name
    // as given, never the host path or a path-mapping exception.
    const auto fail = [&]() -> void {
        if (create)
            throw EFCreateError(platform::FileCreateErrorText(fileName));
        throw EFOpenError(platform::FileOpenErrorText(fileName));
    };

    std::string host;
    try {
        host = platform::HostPathForFile(fileName);
    } catch (const Exception&) {
        fail();
    }
    FHandle = OpenHostFile(host, flags, 0666);
    if (FHandle < 0)
        fail();
    int lock = 0;
    if (create || (mode & 0xF0) == fmShareExclusive)
        lock = LOCK_EX;
    else if ((mode & 0xF0) == fmShareDenyWrite)
        lock = LOCK_SH;
    // LOCK_NB makes a file held by another opener fail at once instead of waiting; the descriptor
    // is closed here because no destructor runs for a constructor that throws.
    if (lock != 0 && ::flock(FHandle, lock | LOCK_NB) != 0) {
        ::close(FHandle);
        FHandle = -1;
        fail();
    }
    // Truncate only once the lock is held, so a file held by another opener keeps its content.
    if (create && ::ftruncate(FHandle, 0) != 0) {
        ::close(FHandle);
        FHandle = -1;
        fail();
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    int64_t done = 0;
    // One read may return fewer bytes than asked, so this loops; a zero return is end of file, the
    // only case where the count comes back short.
    while (done < count) {
        const ssize_t n = ReadHostFd(FHandle, static_cast<char*>(buffer) + done,
                                     static_cast<size_t>(count - done));
        // A failed read is no end of the file: the reader would take what it got for all of it.
        if (n < 0)
            throw EReadError("Stream read error");
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    // Cleared on every call, so WriteErrorMessage reports only the latest write; a write that
    // returns zero stops the loop with no errno recorded.
    FWriteError = 0;
    if (count <= 0)
        return 0;
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done,
                                  static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            FWriteError = n < 0 ? errno : 0;
            break;
        }
        done += n;
    }
    return done;
}

std::string TFileStream::WriteErrorMessage() const {
    return platform::WriteErrorText(FFileName, FWriteError);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0)
        throw EStreamError(platform::WriteErrorText(FFileName, errno));
    if (GetPosition() > size)
        SetPosition(size);
}

} // namespace platform
