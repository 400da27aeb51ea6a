#include "platform/ReplacingFile.h"

#include "platform/Exceptions.h"
#include "platform/HostFiles.h"
#include "platform/Paths.h"
#include "platform/Streams.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

std::string HostFolderOf(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? std::string("./") : hostPath.substr(0, slash + 1);
}

bool IsRegularFileItself(const std::string& hostPath) {
    struct stat info {};
    return ::lstat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Writing over a program that is running fails with ETXTBSY; renaming over it would succeed, so
// ask the kernel first, the way a plain creation of the file would have been refused.
bool IsRunningProgram(const std::string& hostPath) {
    THostFd fd(::open(hostPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return !fd.IsOpen() && errno == ETXTBSY;
}

void SyncFolder(const std::string& hostPath) {
    THostFd folder(::open(HostFolderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen())
        ::fsync(folder.Get());
}

// Reserves room for the first `size` bytes of the file without changing its size or content, so
// that a rewrite in place cannot run out of room half-way.
bool Reserve(int fd, off_t size) {
    if (size <= 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    // No reservation of its own in this file system: the library's one may grow the file.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    const int error = ::posix_fallocate(fd, 0, size);
    if (error == 0)
        return true;
    (void)!::ftruncate(fd, info.st_size);
    errno = error;
    return false;
}

// The new content written over the old in the same file, for a folder that takes no new file.
// The room is reserved first, so that a full drive leaves the old content whole; the file is cut
// to the new length only once all of it is written.
bool RewriteInPlace(const std::string& target, mode_t mode, const std::function<bool(int fd)>& fill,
                    bool durable, off_t size) {
    THostFd fd(OpenHostFile(target, O_WRONLY | O_NOFOLLOW));
    if (!fd.IsOpen())
        return false;
    if (::fchmod(fd.Get(), mode) != 0 || !Reserve(fd.Get(), size) || !fill(fd.Get()))
        return false;
    const off_t end = ::lseek(fd.Get(), 0, SEEK_CUR);
    return end >= 0 && ::ftruncate(fd.Get(), end) == 0 && (!durable || ::fsync(fd.Get()) == 0) &&
           fd.Close();
}

constexpr std::string_view TemporaryPrefix = ReplacementTemporaryPrefix;
constexpr size_t TemporaryLetters = ReplacementTemporaryLetters;

} // namespace

bool IsReplacementTemporaryName(std::string_view name) {
    if (name.size() != TemporaryPrefix.size() + TemporaryLetters ||
        name.substr(0, TemporaryPrefix.size()) != TemporaryPrefix)
        return false;
    for (const char c : name.substr(TemporaryPrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

THostReplacement::THostReplacement(std::string hostTarget) : FTarget(std::move(hostTarget)) {
    // A link in the target's place is replaced like a missing file: what it names lends the new
    // file neither its mode nor its owner.
    FReplaces = ::lstat(FTarget.c_str(), &FReplaced) == 0 && !S_ISLNK(FReplaced.st_mode);
    FTemporary = HostFolderOf(FTarget) + ReplacementTemporaryTemplate;
    FHandle = ::mkostemp(FTemporary.data(), O_CLOEXEC);
    if (FHandle < 0) {
        FError = errno;
        FTemporary.clear();
    }
}

THostReplacement::~THostReplacement() {
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FTemporary.empty())
        ::unlink(FTemporary.c_str());
}

mode_t THostReplacement::KeptMode() const {
    return FReplaces ? FReplaced.st_mode & 07777 : NewFileMode();
}

bool THostReplacement::Write(std::string_view bytes) {
    return FHandle >= 0 && WriteAll(FHandle, bytes);
}

bool THostReplacement::Finish(mode_t mode, bool durable) {
    if (FHandle < 0)
        return false;
    bool ok = ::fchmod(FHandle, mode) == 0;
    int error = ok ? 0 : errno;
    if (ok && FReplaces && (FReplaced.st_uid != ::geteuid() || FReplaced.st_gid != ::getegid()))
        (void)!::fchown(FHandle, FReplaced.st_uid, FReplaced.st_gid); // best effort: only root may
    if (ok && durable && ::fsync(FHandle) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(std::exchange(FHandle, -1)) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

bool THostReplacement::Rename(bool durable) {
    if (FHandle >= 0 || FTemporary.empty() || ::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
        return false;
    FTemporary.clear();
    if (durable)
        SyncFolder(FTarget);
    return true;
}

bool ReplaceHostFile(const std::string& target, mode_t mode,
                     const std::function<bool(int fd)>& fill, bool durable, off_t size) {
    bool written = false;
    int error = 0;
    {
        THostReplacement file(target);
        if (!file.IsOpen()) {
            if (file.Error() != EACCES || !IsRegularFileItself(target)) {
                errno = file.Error();
                return false;
            }
            return RewriteInPlace(target, mode, fill, durable, size);
        }
        written = fill(file.Handle()) && file.Commit(mode, durable);
        error = errno;
    }
    errno = error; // what removing a temporary file left behind does not count
    return written;
}

bool ReplaceHostFileContents(const std::string& target, std::string_view contents, mode_t mode) {
    return ReplaceHostFile(
        target, mode, [&](int fd) { return WriteAll(fd, contents); }, true,
        static_cast<off_t>(contents.size()));
}

TReplacingFile::TReplacingFile(const std::string& target) : FTarget(target) {
    std::string host;
    try {
        host = HostPathForFile(target);
    } catch (const Exception&) {
        FailCreate();
    }
    struct stat info {};
    if (::stat(host.c_str(), &info) == 0 &&
        (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0 || IsRunningProgram(host)))
        FailCreate();
    FFile = std::make_unique<THostReplacement>(std::move(host));
    if (!FFile->IsOpen())
        FailCreate();
}

TReplacingFile::~TReplacingFile() = default;

void TReplacingFile::FailCreate() const {
    throw EFCreateError(FileCreateErrorText(FTarget));
}

void TReplacingFile::Write(std::string_view bytes) {
    if (!FFile->Write(bytes))
        throw EWriteError(WriteErrorText(FTarget, errno));
}

void TReplacingFile::Commit(bool durable) {
    if (!FFile->Finish(FFile->KeptMode(), durable))
        throw EWriteError(WriteErrorText(FTarget, errno));
    if (!FFile->Rename(durable))
        FailCreate();
}

void ReplaceFileContent(const std::string& target, std::string_view content, bool durable) {
    TReplacingFile file(target);
    file.Write(content);
    file.Commit(durable);
}

} // namespace platform
