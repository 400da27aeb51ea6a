#include "platform/ReplacingFile.h"

#include "platform/Exceptions.h"
#include "platform/HostFiles.h"
#include "platform/Paths.h"

#include <cerrno>
#include <climits>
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

// The end point of a symbolic link (the path itself when it leads nowhere yet).
std::string EndPoint(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool IsRegularFile(const std::string& hostPath) {
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

bool RewriteInPlace(const std::string& target, const std::function<bool(int fd)>& fill,
                    bool durable) {
    THostFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    return fd.IsOpen() && fill(fd.Get()) && (!durable || ::fsync(fd.Get()) == 0) && fd.Close();
}

constexpr std::string_view TemporaryPrefix = ".~veltrix-";
constexpr size_t TemporaryLetters = 6; // the "XXXXXX" that mkostemp fills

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
    FReplaces = ::stat(FTarget.c_str(), &FReplaced) == 0;
    FTemporary =
        HostFolderOf(FTarget) + std::string(TemporaryPrefix) + std::string(TemporaryLetters, 'X');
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
    if (ok && FReplaces && (FReplaced.st_uid != ::geteuid() || FReplaced.st_gid != ::getegid()))
        (void)!::fchown(FHandle, FReplaced.st_uid, FReplaced.st_gid); // best effort: only root may
    ok = ok && (!durable || ::fsync(FHandle) == 0);
    return ::close(std::exchange(FHandle, -1)) == 0 && ok;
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
                     const std::function<bool(int fd)>& fill, bool durable) {
    const std::string path = EndPoint(target);
    THostReplacement file(path);
    if (!file.IsOpen())
        return file.Error() == EACCES && IsRegularFile(path) && RewriteInPlace(path, fill, durable);
    return fill(file.Handle()) && file.Commit(mode, durable);
}

bool ReplaceHostFileContents(const std::string& target, std::string_view contents, mode_t mode) {
    return ReplaceHostFile(
        target, mode, [&](int fd) { return WriteAll(fd, contents); }, true);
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
        throw EWriteError("Stream write error");
}

void TReplacingFile::Commit(bool durable) {
    if (!FFile->Finish(FFile->KeptMode(), durable))
        throw EWriteError("Stream write error");
    if (!FFile->Rename(durable))
        FailCreate();
}

void ReplaceFileContent(const std::string& target, std::string_view content, bool durable) {
    TReplacingFile file(target);
    file.Write(content);
    file.Commit(durable);
}

} // namespace platform
