#include "platform/PinnedFolder.h"

#include "platform/DriveMap.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The host parts of a located path below its drive's folder; false when the path names the
// drive's folder itself or lies on no drive.
bool PartsBelowDrive(const std::string& windowsPath, std::string& root,
                     std::vector<std::string>& parts) {
    THostFile file;
    if (!TryLocateHostFile(windowsPath, file))
        return false;
    const auto map = CurrentDriveMap();
    const TDriveMapping* drive = map->Find(ExpandFileName(windowsPath)[0]);
    if (drive == nullptr)
        return false;
    root = drive->HostRoot;
    const size_t skip = root == "/" ? 1 : root.size() + 1;
    if (file.Path.size() <= skip || file.Path.compare(0, root.size(), root) != 0)
        return false;
    for (size_t start = skip; start <= file.Path.size();) {
        const size_t end = std::min(file.Path.find('/', start), file.Path.size());
        parts.push_back(file.Path.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// Opens the next level of a walk: a folder that is no link, as a path-only descriptor.
int OpenLevel(int folder, const std::string& name) {
    const int level = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (level >= 0 && (::fstat(level, &info) != 0 || !S_ISDIR(info.st_mode))) {
        ::close(level);
        return -1;
    }
    return level;
}

} // namespace

TPinnedEntry::~TPinnedEntry() {
    if (FFolder >= 0)
        ::close(FFolder);
}

bool TPinnedEntry::Open(const std::string& windowsPath) {
    if (FFolder >= 0)
        ::close(std::exchange(FFolder, -1));
    std::string root;
    std::vector<std::string> parts;
    if (!PartsBelowDrive(windowsPath, root, parts))
        return false;
    int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        const int next = OpenLevel(folder, parts[i]);
        ::close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    FFolder = folder;
    FName = parts.back();
    FWrittenName = HostNameFromWindows(
        ExtractFileName(ExcludeTrailingPathDelimiter(ExpandFileName(windowsPath))));
    return true;
}

std::string TPinnedEntry::HeldPath(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(FFolder) + "/" + name;
}

bool TPinnedEntry::Status(struct stat& info) const {
    return FFolder >= 0 && ::fstatat(FFolder, FName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool LeadsThroughLink(const std::string& windowsPath) {
    std::string root;
    std::vector<std::string> parts;
    if (!PartsBelowDrive(windowsPath, root, parts))
        return false;
    std::string path = root;
    for (const auto& part : parts) {
        path += (path == "/" ? "" : "/") + part;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return S_ISLNK(info.st_mode);
    }
    return false;
}

} // namespace platform
