// Programs that the suite started detached, watched from the test that made them start: the
// platform reaps a detached program itself, so the test finds it by its program file instead;
// the boxes they showed are read back from the dialog log.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace veltrixtest {

// The live processes whose program is this host file.
std::vector<pid_t> ProcessesRunning(const std::filesystem::path& program);

// Polls `condition` every 20 ms up to `limit`; true once it holds.
template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    for (auto waited = 0ms; waited < limit; waited += 20ms) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// Waits until no live process runs the program, up to `limit`. Those still running then are
// killed, by their ids, and the result is false.
bool WaitUntilNoneRuns(const std::filesystem::path& program, std::chrono::milliseconds limit);

// Waits until a file of `folder` named `name` was opened for reading and closed again.
class TReadWatch {
public:
    TReadWatch(const std::filesystem::path& folder, std::string name);
    ~TReadWatch();
    TReadWatch(const TReadWatch&) = delete;
    TReadWatch& operator=(const TReadWatch&) = delete;

    // False when `limit` passed first.
    bool WaitForRead(std::chrono::milliseconds limit) const;

private:
    std::string FName;
    int FDescriptor = -1;
};

// True while the process's window thread waits in the message loop with nothing to do: blocked
// in poll (with a time-out, not a glance) or in ppoll.
bool WaitsInItsMessageLoop(pid_t pid);

// One box as the dialog log holds it: its kind, title and text (a question's answer after them).
using TLoggedBox = std::vector<std::string>;

// The boxes of a dialog log, each field in brackets ("[notes] [D:\...]"), for a failure message.
std::string LoggedBoxesText(const std::string& logFile);

} // namespace veltrixtest
