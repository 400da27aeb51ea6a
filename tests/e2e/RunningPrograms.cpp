#include "tests/e2e/RunningPrograms.h"

#include "platform/ScriptedDialogs.h"

#include <csignal>
#include <cstdlib>

namespace fs = std::filesystem;

namespace veltrixtest {

std::vector<pid_t> ProcessesRunning(const fs::path& program) {
    std::error_code error;
    const fs::path wanted = fs::canonical(program, error);
    std::vector<pid_t> found;
    if (error)
        return found;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that has ended (or belongs to another user) has no readable link.
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) == wanted)
            found.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
    return found;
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
