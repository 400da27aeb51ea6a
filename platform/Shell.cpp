#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Processes.h"

#include <atomic>
#include <sys/stat.h>

namespace platform {

namespace {

// The desktop's shell: programs start, everything else opens in xdg-open.
class TDesktopShell : public IShell {
public:
    bool Open(const std::string& pathOrFile, const std::string& workingDir) override {
        THostFile file;
        try {
            file = LocateHostFile(pathOrFile);
        } catch (const Exception&) {
            return false;
        }
        if (!file.Exists)
            return false;
        if (IsProgramFile(pathOrFile))
            return StartProcess(pathOrFile, {}, workingDir);
        return StartHostProgram("xdg-open", {file.Path}, "/");
    }
};

TDesktopShell gDesktopShell;
std::atomic<IShell*> gShell{nullptr};

} // namespace

IShell& Shell() {
    IShell* shell = gShell.load();
    return shell != nullptr ? *shell : gDesktopShell;
}

void SetShell(IShell* shell) {
    gShell.store(shell);
}

} // namespace platform
