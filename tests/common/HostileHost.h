// Conditions a writer meets on a real machine, made in a test: other processes writing the same
// file at the same moment, a drive that fills up, a folder that takes no new file, and special
// files planted where a program expects a file.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veltrixtest {

// Forks `count` processes that start `work(index)` at the same moment; true when each of them
// ended normally with `work` returning true. The children end with _exit, so the test
// framework's own state stays with the parent.
inline bool RunTogether(int count, const std::function<bool(int index)>& work) {
    int gate[2];
    if (::pipe(gate) != 0)
        return false;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char ignored;
            (void)!::read(gate[0], &ignored, 1); // the parent's close opens the gate for all
            bool ok = false;
            try {
                ok = work(i);
            } catch (...) {
            }
            ::_exit(ok ? 0 : 1);
        }
        if (pid > 0)
            children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    bool all = static_cast<int>(children.size()) == count;
    for (const pid_t pid : children) {
        int status = 0;
        all = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              all;
    }
    return all;
}

// Runs `work` in a child process that meets file permissions as their owner does, even under
// root (the overriding capabilities dropped), and gives back what `work` returned.
inline std::string RunAsPlainOwner(const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
        std::string result = "capabilities kept";
        if (::syscall(SYS_capget, &header, caps) == 0) {
            for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                caps[cap / 32].effective &= ~(1u << (cap % 32));
            if (::syscall(SYS_capset, &header, caps) == 0) {
                try {
                    result = work();
                } catch (...) {
                    result = "exception";
                }
            }
        }
        (void)!::write(channel[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.append(buffer, static_cast<size_t>(n));
    }
    ::close(channel[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return result;
}

// A small drive of its own: a tmpfs mounted over a folder (root only), unmounted when it goes.
class TSmallDrive {
public:
    TSmallDrive(const std::filesystem::path& folder, const std::string& size) : FFolder(folder) {
        std::filesystem::create_directories(folder);
        if (::geteuid() != 0)
            FReason = "mounting a small drive needs root";
        else if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                         ("size=" + size + ",mode=0755").c_str()) != 0)
            FReason = std::string("no tmpfs to be mounted: ") + std::strerror(errno);
        else
            FMounted = true;
    }
    ~TSmallDrive() {
        if (FMounted)
            ::umount2(FFolder.c_str(), MNT_DETACH);
    }
    TSmallDrive(const TSmallDrive&) = delete;
    TSmallDrive& operator=(const TSmallDrive&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& Reason() const { return FReason; }

    // Fills what room is left with one file, so that the next block asked for is refused.
    void FillUp(const std::string& name = "filler") const {
        const int fd = ::open((FFolder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        for (size_t size = 2048; fd >= 0 && size > 0; size /= 2)
            while (::write(fd, block.data(), size) > 0) {
            }
        if (fd >= 0)
            ::close(fd);
    }

private:
    std::filesystem::path FFolder;
    std::string FReason;
    bool FMounted = false;
};

// What a local user can plant at a name where a program expects a file, none of which is a file:
// a read of each would wait for ever (a named pipe without a writer, /dev/zero's endless bytes) or
// cannot even be opened (a socket).
enum class TSpecialFile { NamedPipe, LinkToNamedPipe, Socket, LinkToDevice };

inline const char* SpecialFileName(TSpecialFile kind) {
    switch (kind) {
    case TSpecialFile::NamedPipe:
        return "named pipe";
    case TSpecialFile::LinkToNamedPipe:
        return "link to a named pipe";
    case TSpecialFile::Socket:
        return "socket";
    case TSpecialFile::LinkToDevice:
        return "link to /dev/zero";
    }
    return "?";
}

inline constexpr TSpecialFile SpecialFiles[] = {TSpecialFile::NamedPipe,
                                                TSpecialFile::LinkToNamedPipe, TSpecialFile::Socket,
                                                TSpecialFile::LinkToDevice};

// Plants `kind` at host path `at`, whose folder exists; what stood there goes first. The named
// pipe a link leads to lies beside the folder, elsewhere. True when it stands.
inline bool PlantSpecialFile(TSpecialFile kind, const std::filesystem::path& at) {
    std::error_code ignored;
    std::filesystem::remove(at, ignored);
    switch (kind) {
    case TSpecialFile::NamedPipe:
        return ::mkfifo(at.c_str(), 0666) == 0;
    case TSpecialFile::LinkToNamedPipe: {
        const std::filesystem::path pipe =
            at.parent_path().parent_path() /
            ("pipe-for-" + at.parent_path().filename().string() + "-" + at.filename().string());
        std::filesystem::remove(pipe, ignored);
        return ::mkfifo(pipe.c_str(), 0666) == 0 && ::symlink(pipe.c_str(), at.c_str()) == 0;
    }
    case TSpecialFile::Socket: {
        // Bound through the folder's descriptor, so a deep folder fits the short socket address.
        const int folder = ::open(at.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path =
            "/proc/self/fd/" + std::to_string(folder) + "/" + at.filename().string();
        const bool fits = path.size() < sizeof address.sun_path;
        if (fits)
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const bool bound =
            folder >= 0 && socket >= 0 && fits &&
            ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        ::close(folder);
        return bound;
    }
    case TSpecialFile::LinkToDevice:
        return ::symlink("/dev/zero", at.c_str()) == 0;
    }
    return false;
}

} // namespace veltrixtest
