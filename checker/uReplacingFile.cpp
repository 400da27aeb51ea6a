/*
 * Writes a file's new content beside it and swaps it in. The constructor maps the Windows target
 * to a host path, refuses an existing target that is not a writable regular file, and opens a new
 * temporary file in the same folder. Write appends through that handle, and Commit closes it and
 * renames the temporary over the target. The destructor closes and unlinks whatever FHandle and
 * FHostTemporary still hold.
 */
#include "checker/uReplacingFile.h"

#include "platform/Exceptions.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string HostFolderOf(const std::string& hostPath) {
    const auto slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : hostPath.substr(0, slash + 1);
}

// A hidden name that no package pattern (*.vnp, *.tar) matches.
int CreateTemporaryBeside(const std::string& hostTarget, std::string& hostTemporary) {
    static unsigned counter = 0;
    const std::string folder = HostFolderOf(hostTarget);
    // The name carries the process id and a rising counter. O_EXCL turns a name already taken into
    // EEXIST, which moves on to the next counter; any other error ends the search at once with
    // that negative handle.
    for (int attempt = 0; attempt < 100; ++attempt) {
        hostTemporary = folder + ".~veltrixcheck-" + std::to_string(::getpid()) + "-" +
                        std::to_string(++counter) + ".part";
        const int handle =
            ::open(hostTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0 || errno != EEXIST)
            return handle;
    }
    return -1;
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& target) : FTarget(target) {
    try {
        FHostTarget = platform::HostPathForFile(target);
    } catch (const Exception&) {
        FailCreate();
    }
    struct stat info {};
    if (::stat(FHostTarget.c_str(), &info) == 0 &&
        (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0))
        FailCreate();
    FHandle = CreateTemporaryBeside(FHostTarget, FHostTemporary);
    if (FHandle < 0) {
        FHostTemporary.clear();
        FailCreate();
    }
}

TReplacingFile::~TReplacingFile() {
    if (FHandle >= 0)
        ::close(FHandle);
    if (!FHostTemporary.empty())
        ::unlink(FHostTemporary.c_str());
}

void TReplacingFile::FailCreate() const {
    throw EFCreateError(platform::FileCreateErrorText(FTarget));
}

void TReplacingFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(FHandle, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError("Stream write error");
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void TReplacingFile::Commit() {
    const int handle = FHandle;
    // FHandle is cleared before closing, so the destructor never closes it a second time.
    // FHostTemporary stays set until the rename succeeds, so after a failed close or rename the
    // destructor still unlinks the temporary.
    FHandle = -1;
    if (::close(handle) != 0)
        throw EWriteError("Stream write error");
    if (::rename(FHostTemporary.c_str(), FHostTarget.c_str()) != 0)
        FailCreate();
    FHostTemporary.clear();
}

void ReplaceFileContent(const std::string& target, std::string_view content) {
    TReplacingFile file(target);
    file.Write(content);
    file.Commit();
}
