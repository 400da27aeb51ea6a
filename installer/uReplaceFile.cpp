#include "installer/uReplaceFile.h"

#include "platform/Exceptions.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string HostFolderOf(const std::string& hostPath) {
    const auto slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash + 1);
}

// The mode a file created anew gets: that of the file it replaces (a client program stays
// executable), else what a plain creation gives under the process's umask.
mode_t ModeFor(const struct stat* existing) {
    if (existing)
        return existing->st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writing over a program that is running fails with ETXTBSY; renaming over it would succeed, so
// ask the kernel first, the way a plain creation of the file would have been refused.
bool IsRunningProgram(const std::string& hostPath) {
    const int fd = ::open(hostPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ETXTBSY;
}

} // namespace

TReplacementFile::TReplacementFile(const std::string& target) : FTarget(target) {
    try {
        FHostTarget = platform::HostPathForFile(target);
    } catch (const Exception&) {
        FailCreate();
    }
    // A link in the target's place is replaced by the new file; the checks look at what it names.
    struct stat info {};
    const bool exists = ::stat(FHostTarget.c_str(), &info) == 0;
    if (exists &&
        (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0 || IsRunningProgram(FHostTarget)))
        FailCreate();

    std::string pattern = HostFolderOf(FHostTarget) + ".~veltrix-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FHandle = ::mkostemp(name.data(), O_CLOEXEC);
    if (FHandle < 0)
        FailCreate();
    FHostTemporary = name.data();
    if (::fchmod(FHandle, ModeFor(exists ? &info : nullptr)) != 0)
        FailCreate();
}

TReplacementFile::~TReplacementFile() {
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FHostTemporary.empty())
        ::unlink(FHostTemporary.c_str());
}

void TReplacementFile::FailCreate() const {
    throw EFCreateError(platform::FileCreateErrorText(FTarget));
}

void TReplacementFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(FHandle, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError("Stream write error");
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void TReplacementFile::Commit(bool durable) {
    if (durable && ::fsync(FHandle) != 0)
        throw EWriteError("Stream write error");
    const int handle = FHandle;
    FHandle = -1;
    if (::close(handle) != 0)
        throw EWriteError("Stream write error");
    if (::rename(FHostTemporary.c_str(), FHostTarget.c_str()) != 0)
        FailCreate();
    FHostTemporary.clear();
    if (durable) {
        const int folder =
            ::open(HostFolderOf(FHostTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
}

void WriteFileWhole(const std::string& target, std::string_view content, bool durable) {
    TReplacementFile file(target);
    file.Write(content);
    file.Commit(durable);
}
