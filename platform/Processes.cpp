/*
 * Starts programs named by Windows paths and checks whether another process uses a file.
 * BuildCommand finds the program's host file and reads its first two bytes. "MZ" sends it through
 * the WindowsLauncher setting; anything else runs directly with its arguments translated. Spawn
 * turns the resulting TCommand into posix_spawn or posix_spawnp, with a cleared signal mask and
 * default signal handling, and in a new session when detached. RunAndWait reaps the child itself,
 * while detached starts hand the pid to a thread that reaps it. The in-use check walks /proc,
 * skipping this process, and compares each process's mappings and open descriptors with the file's
 * device and inode.
 */
#include "platform/Processes.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/HostFiles.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The child gets this process's environment as it stands.
extern char** environ;

namespace platform {
namespace {

struct TCommand {
    std::string File;        // host path, or a name that PATH resolves
    bool SearchPath = false; // the launcher named without a folder
    std::vector<std::string> Argv;
    std::string Folder; // host working folder
};

[[noreturn]] void CannotStart(const std::string& program, const std::string& why) {
    throw EOSError("Cannot start " + program + ": " + why);
}

// Reads at most `count` bytes from the start of the file; an unopenable file or a failed read
// gives an empty string, and a short file gives fewer bytes, so a one-byte file never equals "MZ".
std::string FileStart(const std::string& hostPath, size_t count) {
    const THostFd fd(OpenHostFile(hostPath, O_RDONLY));
    if (!fd.IsOpen())
        return {};
    std::string bytes(count, '\0');
    const ssize_t n = ReadHostFd(fd.Get(), bytes.data(), count);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// A drive letter of either case, a colon and either separator: "c:/x" and "C:\x" pass, "C:x" and
// "\\server\x" do not; `| 0x20` folds an ASCII capital to its small letter ('C' 0x43 becomes 'c'
// 0x63).
bool IsAbsoluteWindowsPath(const std::string& text) {
    return text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/') &&
           ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z');
}

// A native program gets host paths for the Windows paths among its arguments.
std::string NativeArgument(const std::string& arg) {
    if (IsAbsoluteWindowsPath(arg)) {
        try {
            return HostPathForFile(arg);
        } catch (const Exception&) {
            // a drive that is not mapped: the text is no path of ours; pass it as it stands
        }
    }
    // Relative paths and plain words get only HostNameFromWindows, never a host path lookup.
    return HostNameFromWindows(arg);
}

std::string HostFolder(const std::string& program, const std::string& workingDir) {
    // A folder that cannot be located, does not exist or is no folder ends in CannotStart naming
    // the Windows text, since the catch below swallows lookup errors.
    const std::string folder = workingDir.empty() ? GetCurrentDirectory() : workingDir;
    try {
        const THostFile host = LocateHostFile(folder);
        struct stat info {};
        if (host.Exists && ::stat(host.Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return host.Path;
    } catch (const Exception&) {
    }
    CannotStart(program, "the working folder " + folder + " does not exist");
}

TCommand BuildCommand(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingDir) {
    THostFile file;
    try {
        // Lookup errors become EOSError carrying their own message, so callers see one exception
        // type.
        file = LocateHostFile(program);
    } catch (const Exception& e) {
        CannotStart(program, e.Message());
    }
    struct stat info {};
    // stat follows links, so a link to a file passes; a folder or a missing file is refused.
    if (!file.Exists || ::stat(file.Path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        CannotStart(program, "no such file");
    TCommand command;
    // The working folder is checked before the file's start is read, so a bad folder is reported
    // even for a Windows program.
    command.Folder = HostFolder(program, workingDir);
    // A file shorter than two bytes or unreadable takes the native route.
    if (FileStart(file.Path, 2) == "MZ") {
        command.File = Setting("WindowsLauncher");
        if (command.File.empty())
            CannotStart(program, "the WindowsLauncher setting is empty");
        // A launcher named without a slash is searched through PATH by posix_spawnp; one with a
        // slash is used as it is.
        command.SearchPath = command.File.find('/') == std::string::npos;
        // The launcher receives the program's expanded Windows path, not its host path, and the
        // arguments without any drive mapping.
        command.Argv = {command.File, HostNameFromWindows(ExpandFileName(program))};
        for (const auto& arg : args)
            command.Argv.push_back(HostNameFromWindows(arg));
        return command;
    }
    command.File = file.Path;
    command.Argv = {file.Path};
    for (const auto& arg : args)
        command.Argv.push_back(NativeArgument(arg));
    return command;
}

// Owns the spawn attribute and file action objects for one spawn; not copyable because the
// destructor destroys them once.
class TSpawnSetup {
public:
    TSpawnSetup(const TCommand& command, bool detached) {
        ::posix_spawn_file_actions_init(&FActions);
        ::posix_spawnattr_init(&FAttributes);
        ::posix_spawn_file_actions_addchdir_np(&FActions, command.Folder.c_str());
        // The child starts with nothing blocked, whatever this thread blocks, and the listed
        // signals back at their default handling, so a signal this process ignores (SIGPIPE, say)
        // is not ignored in the child, as it would be across exec.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int s : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, s);
        ::posix_spawnattr_setsigmask(&FAttributes, &none);
        ::posix_spawnattr_setsigdefault(&FAttributes, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        // A new session detaches the child from the caller's terminal, so a hangup or Ctrl-C aimed
        // at the caller's process group does not reach it.
        if (detached)
            flags |= POSIX_SPAWN_SETSID;
        ::posix_spawnattr_setflags(&FAttributes, flags);
    }
    ~TSpawnSetup() {
        ::posix_spawn_file_actions_destroy(&FActions);
        ::posix_spawnattr_destroy(&FAttributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &FActions; }
    const posix_spawnattr_t* Attributes() const { return &FAttributes; }

private:
    posix_spawn_file_actions_t FActions;
    posix_spawnattr_t FAttributes;
};

// Starts the command; returns the process id, or the error number negated.
pid_t Spawn(const TCommand& command, bool detached) {
    TSpawnSetup setup(command, detached);
    // The pointers point into command.Argv, which outlives the spawn call; posix_spawn wants
    // `char*`, hence the cast, and the list must end in nullptr.
    std::vector<char*> argv;
    for (const auto& arg : command.Argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = command.SearchPath
                          ? ::posix_spawnp(&pid, command.File.c_str(), setup.Actions(),
                                           setup.Attributes(), argv.data(), environ)
                          : ::posix_spawn(&pid, command.File.c_str(), setup.Actions(),
                                          setup.Attributes(), argv.data(), environ);
    // posix_spawn returns its error number instead of setting errno; a valid pid is positive, so
    // the sign tells the cases apart: error e comes back as -e.
    return error == 0 ? pid : -error;
}

int WaitFor(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait; any other failure (the child already reaped, say)
    // gives -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // Without WUNTRACED waitpid reports no stops, so a child that did not exit was killed: exit 3
    // gives 3, SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A detached program is still our child: a thread of its own reaps it, so it leaves no zombie.
void ReapLater(pid_t pid) {
    // The thread holds its own copy of the pid and discards the exit code.
    std::thread([pid] { WaitFor(pid); }).detach();
}

} // namespace

int RunAndWait(const std::string& program, const std::vector<std::string>& args,
               const std::string& workingDir) {
    const TCommand command = BuildCommand(program, args, workingDir);
    const pid_t pid = Spawn(command, false);
    if (pid < 0)
        CannotStart(program, std::strerror(-pid));
    return WaitFor(pid);
}

bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir) {
    // Only EOSError, which every CannotStart raises, turns into false; other exceptions pass
    // through.
    try {
        const pid_t pid = Spawn(BuildCommand(program, args, workingDir), true);
        if (pid < 0)
            return false;
        // The reaper starts only after a successful spawn.
        ReapLater(pid);
        return true;
    } catch (const EOSError&) {
        return false;
    }
}

// Only regular files count (stat follows links). "MZ" needs no execute bit; a native file needs
// the owner's execute bit and either all four ELF bytes or a leading "#!", so a three-byte file
// can match only "#!".
bool IsProgramFile(const std::string& path) {
    THostFile file;
    try {
        file = LocateHostFile(path);
    } catch (const Exception&) {
        return false;
    }
    struct stat info {};
    if (!file.Exists || ::stat(file.Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const std::string start = FileStart(file.Path, 4);
    if (start.compare(0, 2, "MZ") == 0)
        return true;
    const bool executable = (info.st_mode & S_IXUSR) != 0;
    return executable && (start == "\x7F"
                                   "ELF" ||
                          start.compare(0, 2, "#!") == 0);
}

// Name and arguments are passed untranslated and always looked up through PATH; the folder is not
// checked here, so a bad one surfaces only as a failed spawn.
bool StartHostProgram(const std::string& name, const std::vector<std::string>& args,
                      const std::string& hostFolder) {
    TCommand command;
    command.File = name;
    command.SearchPath = true;
    command.Argv = {name};
    command.Argv.insert(command.Argv.end(), args.begin(), args.end());
    command.Folder = hostFolder;
    const pid_t pid = Spawn(command, true);
    if (pid < 0)
        return false;
    ReapLater(pid);
    return true;
}

} // namespace platform

namespace platform {
namespace {

struct TDirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;

// The file looked for: its device and inode, and its real path, which a mapping of it names
// where the device a file system reports for the file is not the one the mappings show (btrfs,
// overlay).
struct TFileIdentity {
    dev_t Device;
    ino_t Inode;
    std::string RealPath;
};

// A line of /proc/<pid>/maps: "start-end perms offset major:minor inode path", the device numbers
// in hex.
bool MapsLineNames(std::string_view line, const TFileIdentity& file) {
    // Skips the address range, permissions and offset fields to reach "major:minor", e.g. "fd:01
    // 1234 /x" gives major 253, minor 1 and inode 1234.
    size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = line.find(' ', at);
        if (at == std::string_view::npos)
            return false;
        ++at;
    }
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    const char* end = line.data() + line.size();
    auto parsed = std::from_chars(line.data() + at, end, major, 16);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ':')
        return false;
    parsed = std::from_chars(parsed.ptr + 1, end, minor, 16);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ' ')
        return false;
    parsed = std::from_chars(parsed.ptr + 1, end, inode, 10);
    // The inode must match first; a device match settles it, otherwise the real path decides.
    if (parsed.ec != std::errc() || inode != file.Inode)
        return false;
    if (major == ::major(file.Device) && minor == ::minor(file.Device))
        return true;
    // The path is the rest of the line from the first slash after the inode, compared whole, so a
    // mapping shown as "/x (deleted)" does not match "/x".
    const size_t path = line.find('/', static_cast<size_t>(parsed.ptr - line.data()));
    return path != std::string_view::npos && line.substr(path) == file.RealPath;
}

bool MapsTheFile(const std::string& process, const TFileIdentity& file) {
    std::string maps;
    if (!ReadHostFile(process + "/maps", maps))
        return false;
    for (size_t start = 0; start < maps.size();) {
        // The last line needs no newline: `min` stops it at the end of the text.
        const size_t end = std::min(maps.find('\n', start), maps.size());
        if (MapsLineNames(std::string_view(maps).substr(start, end - start), file))
            return true;
        start = end + 1;
    }
    return false;
}

bool HoldsTheFileOpen(const std::string& process, const TFileIdentity& file) {
    // A process whose fd table this user may not read gives false here.
    TDir fds(::opendir((process + "/fd").c_str()));
    if (!fds)
        return false;
    while (const dirent* entry = ::readdir(fds.get())) {
        struct stat info {};
        // fstatat with flag 0 follows each fd link to the open file itself; "." and ".." are
        // skipped by their leading dot.
        if (entry->d_name[0] != '.' &&
            ::fstatat(::dirfd(fds.get()), entry->d_name, &info, 0) == 0 &&
            info.st_dev == file.Device && info.st_ino == file.Inode)
            return true;
    }
    return false;
}

// Non-empty and digits only, so /proc entries such as "self" or "sys" are passed over.
bool IsProcessNumber(const char* name) {
    for (const char* c = name; *c != '\0'; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return *name != '\0';
}

} // namespace

bool IsHostFileInUseByAnotherProcess(const std::string& hostPath) {
    struct stat info {};
    char real[PATH_MAX];
    // stat and realpath both follow links, so a link is judged by the file it names; a missing
    // file gives false.
    if (::stat(hostPath.c_str(), &info) != 0 || ::realpath(hostPath.c_str(), real) == nullptr)
        return false;
    const TFileIdentity file{info.st_dev, info.st_ino, real};
    TDir processes(::opendir("/proc"));
    if (!processes)
        return false;
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(processes.get())) {
        // Skipping this process's own pid keeps its own mappings and descriptors from counting.
        if (!IsProcessNumber(entry->d_name) || entry->d_name == self)
            continue;
        const std::string process = std::string("/proc/") + entry->d_name;
        if (MapsTheFile(process, file) || HoldsTheFileOpen(process, file))
            return true;
    }
    return false;
}

bool IsFileInUseByAnotherProcess(const std::string& windowsPath) {
    THostFile file;
    // A path that cannot be located or names no existing file gives false without a search of
    // /proc.
    return TryLocateHostFile(windowsPath, file) && file.Exists &&
           IsHostFileInUseByAnotherProcess(file.Path);
}

} // namespace platform
