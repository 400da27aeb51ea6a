// A shell seam for tests: notes what it is asked to open (the file or folder and the working
// folder) and opens nothing. While it lives it is also the process's shell, for code that reaches
// it through the platform.
#pragma once

#include "platform/Processes.h"

#include <string>
#include <utility>
#include <vector>

namespace veltrixtest {

using TOpened = std::vector<std::pair<std::string, std::string>>;

class TRecordingShell : public platform::IShell {
public:
    TRecordingShell() : FPrevious(platform::Shell()) { platform::SetShell(this); }
    ~TRecordingShell() override { platform::SetShell(&FPrevious); }
    TRecordingShell(const TRecordingShell&) = delete;
    TRecordingShell& operator=(const TRecordingShell&) = delete;

    bool Open(const std::string& pathOrFile, const std::string& workingDir) override {
        Opened.emplace_back(pathOrFile, workingDir);
        return Answer;
    }

    TOpened Opened;
    // What every Open answers: whether the shell could open it.
    bool Answer = true;

private:
    platform::IShell& FPrevious;
};

} // namespace veltrixtest
