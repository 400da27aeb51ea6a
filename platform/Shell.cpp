#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Text.h"

#include <atomic>
#include <regex>
#include <sys/stat.h>

namespace platform {

namespace {

// An address with a scheme of its own ("http://...", "mailto:..."); a drive letter is none.
bool IsAddress(const std::string& text) {
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]+:");
    return std::regex_search(text, scheme);
}

// The desktop's shell: programs start, everything else opens in xdg-open.
class TDesktopShell : public IShell {
public:
    bool Open(const std::string& pathOrFile, const std::string& workingDir) override {
        if (IsAddress(pathOrFile))
            return StartHostProgram("xdg-open", {Cp1250ToUtf8(pathOrFile)}, "/");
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
