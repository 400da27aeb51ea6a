// The test binary doubles as the second process of a test: started again with
// VELTRIX_TEST_CHILD naming an action, it runs that action before main and exits with its
// result. Actions signal that they are ready by creating a file the parent waits for. A copy of a
// host program started as a program of the test's own stands for a client that is running.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace veltrixtest {

using TChildAction = int (*)(const std::vector<std::string>& args);

// Call from a namespace-scope initializer: in a child, runs the action named by the
// environment and ends the process; in the test run itself, returns 0.
inline int RunChildIfAsked(const std::map<std::string, TChildAction>& actions) {
    const char* request = std::getenv("VELTRIX_TEST_CHILD");
    if (request == nullptr)
        return 0;
    std::vector<std::string> parts;
    std::string text = request;
    for (size_t start = 0;;) {
        const size_t end = text.find('\x1F', start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ::unsetenv("VELTRIX_TEST_CHILD");
    const auto it = actions.find(parts[0]);
    std::_Exit(it == actions.end() ? 99 : it->second({parts.begin() + 1, parts.end()}));
}

// Waits, with a generous deadline, until a file exists; the file is how a child says "ready".
inline bool WaitForFile(const std::filesystem::path& file) {
    for (int i = 0; i < 2000; ++i) {
        if (std::filesystem::exists(file))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A child that waits for the parent: sleeps until `release` exists (or for a minute at most).
inline void WaitForRelease(const std::string& release) {
    for (int i = 0; i < 12000 && !std::filesystem::exists(release); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Ready-made actions on a host file; their arguments: the file, the "ready" file, the release
// file. One holds the file open; the other maps it as a program loader does and closes the
// descriptor, as Wine runs a Windows program.
inline int HoldFileOpen(const std::vector<std::string>& args) {
    if (::open(args[0].c_str(), O_RDONLY) < 0)
        return 1;
    std::ofstream(args[1]) << "ready";
    WaitForRelease(args[2]);
    return 0;
}

inline int HoldFileMapped(const std::vector<std::string>& args) {
    const int fd = ::open(args[0].c_str(), O_RDONLY);
    void* view = fd < 0 ? MAP_FAILED : ::mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED || ::close(fd) != 0)
        return 1;
    std::ofstream(args[1]) << "ready";
    WaitForRelease(args[2]);
    return 0;
}

// What TChildProcess's waits give for a child that a signal ended: apart from every exit code, so
// that a child which only exits with the shell's code 128 + n is told from one the signal ended.
constexpr int EndedBySignal(int signal) {
    return 256 + signal;
}

// A child starts with SIGTERM and SIGINT at their default action and held back by none of its
// threads, however the test run itself was started (a non-interactive shell starts a background
// job with SIGINT ignored); a test that needs one ignored at the start asks for it, and the child
// is then started as such a shell or nohup starts it.
class TChildProcess {
public:
    TChildProcess(const std::string& action, const std::vector<std::string>& args,
                  const std::vector<int>& ignored = {}) {
        std::string request = action;
        for (const auto& a : args)
            request += '\x1F' + a;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        env.push_back("VELTRIX_TEST_CHILD=" + request);
        // Through a shell the child's own file must be named: /proc/self/exe would be the shell.
        Spawn(std::filesystem::read_symlink("/proc/self/exe").string(), {}, env, ignored);
    }
    // A host program run with `args` in the test's own environment, watched the same way.
    static TChildProcess Program(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<int>& ignored = {}) {
        return TChildProcess(TProgram{}, program, args, ignored);
    }
    ~TChildProcess() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }
    void Kill() { ::kill(FPid, SIGKILL); }
    void Signal(int signal) { ::kill(FPid, signal); }
    // The exit code, or EndedBySignal(the signal).
    int Wait() {
        int status = 0;
        if (FPid <= 0 || ::waitpid(FPid, &status, 0) != FPid)
            return -1;
        FPid = -1;
        return ExitCode(status);
    }
    // The same once the child has ended within `limit`; -1 when it still runs then (it is then
    // killed, so only a hang reaches the limit).
    int WaitAtMost(std::chrono::milliseconds limit) {
        for (auto waited = std::chrono::milliseconds(0);; waited += std::chrono::milliseconds(5)) {
            int status = 0;
            const pid_t ended = FPid > 0 ? ::waitpid(FPid, &status, WNOHANG) : -1;
            if (ended < 0)
                return -1;
            if (ended == FPid) {
                FPid = -1;
                return ExitCode(status);
            }
            if (waited >= limit)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Kill();
        Wait();
        return -1;
    }

private:
    struct TProgram {};
    TChildProcess(TProgram, const std::string& program, const std::vector<std::string>& args,
                  const std::vector<int>& ignored) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        Spawn(program, args, env, ignored);
    }
    void Spawn(std::string program, std::vector<std::string> args, std::vector<std::string> env,
               const std::vector<int>& ignored) {
        args.insert(args.begin(), program);
        if (!ignored.empty()) {
            // The shell sets the ignored ones and becomes the program: the same process, with
            // those signals ignored from its start.
            std::string script = "trap ''";
            for (const int signal : ignored)
                script += " " + std::to_string(signal);
            args.insert(args.begin(), {"/bin/sh", "-c", script + "; exec \"$0\" \"$@\""});
            program = "/bin/sh";
        }
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        sigset_t none, stopSignals;
        sigemptyset(&none);
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        posix_spawnattr_setsigdefault(&attributes, &stopSignals);
        posix_spawnattr_setsigmask(&attributes, &none);
        if (::posix_spawn(&FPid, program.c_str(), nullptr, &attributes, argv.data(), envp.data()) !=
            0)
            FPid = -1;
        posix_spawnattr_destroy(&attributes);
    }
    static int ExitCode(int status) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : EndedBySignal(WTERMSIG(status));
    }

    pid_t FPid = -1;
};

// A copy of /bin/sleep at `file`, started there and running for half a minute at the most, until
// the object goes: a running program whose file the kernel holds for execution.
class TRunningProgram {
public:
    explicit TRunningProgram(const std::filesystem::path& file) : FFile(file) {
        std::filesystem::copy_file("/bin/sleep", file,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string path = file.string();
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
        if (::posix_spawn(&FPid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            FPid = -1;
    }
    ~TRunningProgram() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;

    bool Started() const { return FPid > 0; }
    // Waits, with a generous deadline, until the kernel refuses to open the file for writing
    // (ETXTBSY): from then on the program counts as running.
    bool HeldForExecution() const {
        for (int i = 0; i < 2000; ++i) {
            const int fd = ::open(FFile.c_str(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
            else if (errno == ETXTBSY)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    std::filesystem::path FFile;
    pid_t FPid = -1;
};

} // namespace veltrixtest
