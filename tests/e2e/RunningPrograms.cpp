/*
 * Watches detached programs from outside. ProcessesRunning scans /proc for processes whose exe
 * link resolves to a given file, WaitFor polls a condition, and WaitUntilNoneRuns combines the two
 * and kills any leftovers. TReadWatch uses inotify to wait until a named file is read. Other
 * helpers read a process's current system call and flatten a dialog log into one string.
 */
#include "tests/e2e/RunningPrograms.h"

#include "platform/ScriptedDialogs.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace veltrixtest {

std::vector<pid_t> ProcessesRunning(const fs::path& program) {
    std::error_code error;
    // /proc holds resolved exe links, so the program path is made canonical too. If the file does
    // not exist, the result is an empty list.
    const fs::path wanted = fs::canonical(program, error);
    std::vector<pid_t> found;
    if (error)
        return found;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries of /proc are processes; entries such as "self" or "meminfo" are
        // skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that has ended (or belongs to another user) has no readable link.
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) == wanted)
            found.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
    return found;
}

TReadWatch::TReadWatch(const fs::path& folder, std::string name) : FName(std::move(name)) {
    // The descriptor does not block, so the read after a successful poll cannot hang.
    // IN_CLOSE_NOWRITE reports a file that was opened without writing and then closed.
    FDescriptor = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(FDescriptor, folder.c_str(), IN_CLOSE_NOWRITE);
}

TReadWatch::~TReadWatch() {
    ::close(FDescriptor);
}

bool TReadWatch::WaitForRead(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{FDescriptor, POLLIN, 0};
        // The time left is worked out again on each pass, so events about other files never make
        // the wait longer; a limit of zero returns false at once.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        alignas(inotify_event) char buffer[4096];
        const ssize_t size = ::read(FDescriptor, buffer, sizeof buffer);
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events with len 0 concern the watched folder itself and carry no name; names are
            // compared exactly.
            if (event->len > 0 && FName == event->name)
                return true;
            // Each event is its header followed by `len` name bytes (padding included), so this
            // step reaches the next header in the buffer.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

bool WaitsInItsMessageLoop(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, fds, count, timeout;
    // The file starts with the call number and then its arguments in hex; for poll these are the
    // fds pointer, their count and the time-out. A process that is running rather than blocked
    // shows "running", which matches no number.
    file >> number >> fds >> count >> timeout;
#ifdef SYS_poll
    // Some architectures have no poll call, only ppoll, which is why this check is guarded.
    if (number == std::to_string(SYS_poll))
        return timeout != "0x0";
#endif
    return number == std::to_string(SYS_ppoll);
}

bool WaitUntilNoneRuns(const fs::path& program, std::chrono::milliseconds limit) {
    if (WaitFor([&] { return ProcessesRunning(program).empty(); }, limit))
        return true;
    for (const pid_t pid : ProcessesRunning(program))
        ::kill(pid, SIGKILL);
    return false;
}

std::string LoggedBoxesText(const std::string& logFile) {
    std::string text;
    for (const TLoggedBox& box : platform::ReadDialogLog(logFile))
        for (const std::string& field : box)
            text += (text.empty() ? "[" : " [") + field + "]";
    return text;
}

} // namespace veltrixtest
