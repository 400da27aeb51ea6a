#include "support/uFolderChain.h"

#include "platform/Files.h"

#include <vector>

namespace {

// Puts the remembered current directory back on every path out of the walk.
class TCurrentDirectoryRestorer {
public:
    TCurrentDirectoryRestorer() : FRemembered(platform::GetCurrentDirectory()) {}
    ~TCurrentDirectoryRestorer() {
        try {
            platform::SetCurrentDirectory(FRemembered);
        } catch (...) {
            // Nothing better can be done on the way out; the walk's own outcome stands.
        }
    }
    TCurrentDirectoryRestorer(const TCurrentDirectoryRestorer&) = delete;
    TCurrentDirectoryRestorer& operator=(const TCurrentDirectoryRestorer&) = delete;

private:
    std::string FRemembered;
};

// The levels of a path, each with its trailing backslash. A leading backslash is the level "\"
// (the current drive's root); later empty levels are dropped, since entering "\" there would
// carry the rest of the chain to the root.
std::vector<std::string> FolderLevels(const std::string& path) {
    std::vector<std::string> levels;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start || levels.empty())
            levels.push_back(path.substr(start, end - start) + "\\");
        start = end + 1;
    }
    return levels;
}

bool IsUncPath(const std::string& path) {
    return path.rfind("\\\\", 0) == 0;
}

} // namespace

bool CreateFolderChain(const std::string& Path) {
    if (Path.empty() || IsUncPath(Path))
        return false;
    const TCurrentDirectoryRestorer restorer;
    for (const auto& level : FolderLevels(Path)) {
        platform::CreateDirectory(level); // a level that exists already is no failure
        if (!platform::SetCurrentDirectory(level))
            return false;
    }
    return true;
}
