// Starting programs (CreateProcessA + WaitForSingleObject) and the shell's "open"
// (ShellExecuteA).
//
// Programs and working folders are Windows paths. Arguments are separate argv entries, never
// put through a shell. A program file that begins with "MZ" is a Windows program: it runs
// through the `WindowsLauncher` setting (wine), which gets the program's Windows path and the
// arguments as given. Any other program runs directly, and each argument that is an absolute
// Windows path on a mapped drive is handed over as its host path. Arguments are CP1250 and reach
// the program in UTF-8.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts the program in `workingDir` (empty: the current directory) and waits for it to end,
// without time-out. Returns its exit code (128 + the signal's number for a program ended by a
// signal). Throws EOSError when it cannot be started: no such file, not a program, no such
// working folder, no launcher.
int RunAndWait(const std::string& program, const std::vector<std::string>& args,
               const std::string& workingDir);
// Starts the program detached (its own session; it outlives the caller) and returns at once;
// false when it cannot be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir);

// Starts a host program (found through PATH when named without a folder) detached, with host
// arguments, in a host folder; false when it cannot be started.
bool StartHostProgram(const std::string& name, const std::vector<std::string>& args,
                      const std::string& hostFolder);

// True for a file that is started rather than opened: a Windows program ("MZ"), or an
// executable native program or script.
bool IsProgramFile(const std::string& path);

// True when a process other than this one has the file mapped (a program or library it runs:
// Wine maps a Windows program so, where a native program would make writing into it fail with
// ETXTBSY) or open. Found by the file's device and inode in /proc/<pid>/maps and /proc/<pid>/fd
// of every process whose tables this user may read: the user's own, all of them for root. (A
// mapping with the file's inode and real path counts too, for file systems whose mappings show
// another device.) False when the file does not exist.
bool IsFileInUseByAnotherProcess(const std::string& windowsPath);
// The same for a host file (a UTF-8 host path).
bool IsHostFileInUseByAnotherProcess(const std::string& hostPath);

// The shell's "open" verb.
class IShell {
public:
    virtual ~IShell() = default;
    // A program starts detached in `workingDir` (empty: the current directory); a folder or a
    // document opens in the desktop's opener (xdg-open), and so does an address ("http://...",
    // "mailto:..."), which goes to the system's browser or mail program. False when nothing could
    // be started; the callers of the suite do not look at it.
    virtual bool Open(const std::string& pathOrFile, const std::string& workingDir) = 0;
};

// The shell in use: the desktop's unless a test has set its own. SetShell(nullptr) puts the
// desktop's back. The shell given stays the caller's.
IShell& Shell();
void SetShell(IShell* shell);

} // namespace platform
