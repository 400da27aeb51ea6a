#include "platform/HostFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    bool Close() {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

// The end point of a symbolic link, so that a link to a settings file stays a link.
std::string EndPoint(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool RewriteInPlace(const std::string& target, const std::function<bool(int fd)>& fill) {
    TFd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    return fd.Get() >= 0 && fill(fd.Get()) && fd.Close();
}

} // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ReadHostFile(const std::string& hostPath, std::string& contents) {
    TFd fd(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    contents.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        contents.append(buffer, static_cast<size_t>(n));
    }
}

bool ReplaceHostFile(const std::string& target, mode_t mode,
                     const std::function<bool(int fd)>& fill) {
    const std::string path = EndPoint(target);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temp = folder + ".~vtx.XXXXXX";
    TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        struct stat info {};
        const bool exists = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        return error == EACCES && exists && RewriteInPlace(path, fill);
    }
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    bool ok = fill(fd.Get()) && ::fchmod(fd.Get(), mode) == 0;
    if (ok && replacing && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)!::fchown(fd.Get(), old.st_uid, old.st_gid); // best effort: only root may
    ok = ok && fd.Close() && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool ReplaceHostFileContents(const std::string& target, std::string_view contents, mode_t mode) {
    return ReplaceHostFile(target, mode,
                           [&](int fd) { return WriteAll(fd, contents) && ::fsync(fd) == 0; });
}

bool IsHostFileInUse(const std::string& hostPath) {
    TFd fd(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (fd.Get() < 0)
        return false;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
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

bool IsHostFileReadOnly(const std::string& hostPath) {
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

} // namespace platform
