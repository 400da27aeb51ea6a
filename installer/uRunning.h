// The single-instance guard: the first copy of the installer claims a named 1024-byte block;
// a later copy that finds it held tells the running copy (two posted messages) and ends before
// any window of its own exists. The block's name is the program file's name, without folder, so
// copies started from different package folders share it.
#pragma once

#include "platform/SingleInstance.h"

#include <cstdint>
#include <string>
#include <vector>

namespace installer {

// The message that hands the running copy a LinkID (its lParam).
inline constexpr unsigned WM_LINKID = 4000;
inline constexpr size_t RunningBlockSize = 1024;

// The block this copy holds: created by a first copy, opened read-only by a second.
extern platform::TFileMapping hRunningMap;
extern platform::TMappedView pRunningView;

// The copy's command-line arguments after the program name (argv[1] on), as the guard reads them.
void SetRunningArguments(std::vector<std::string> args);

// Claims the block for Name (every "\" replaced by "_"). True when another copy already holds
// it, after posting that copy message 1 and WM_LINKID with the LinkID of the ini file named by
// the first argument (-1 when there is none, or it names no integer).
bool IsAlreadyRunning(const std::string& Name);

// The lock on the package folder that a first copy holds for its whole run. The block is shared
// only within one login session; the lock keeps copies of every session off a folder that one of
// them works on, which would otherwise take two backups and apply every package twice.
extern platform::TFolderLock hPackageFolderLock;

// Takes the lock on the host folder `hostFolder` (the package folder). True when another copy
// holds it, after posting message 1 and WM_LINKID as a second copy of the block does; that copy
// then ends the same way. A folder that cannot be locked at all is no reason to stop.
bool IsPackageFolderTaken(const std::string& hostFolder);

// The LinkID of section GENERAL of the ini file `iniFile` names: a Windows path, a host path
// (beginning with "/"), or a bare name in the Windows folder; -1 when it cannot be read.
int32_t ReadLinkId(const std::string& iniFile);

// The unit's initialization and finalization around the program's life: the guard runs for the
// program's own file name and folder at construction, the block and the lock are released at
// destruction.
class TRunningUnit {
public:
    TRunningUnit(int argc, char** argv);
    ~TRunningUnit();
    TRunningUnit(const TRunningUnit&) = delete;
    TRunningUnit& operator=(const TRunningUnit&) = delete;

    // True for a second copy, which ends at once with exit code 0.
    bool AnotherCopyRuns() const { return FAnotherCopyRuns; }

private:
    bool FAnotherCopyRuns = false;
};

} // namespace installer
