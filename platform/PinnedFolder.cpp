/*
 * Pins the folder that holds a Windows path's entry. PartsBelowDrive locates the path, letter case
 * folded, and splits its host path below the drive's folder. TPinnedEntry::Open walks all but the
 * last part in path-only mode and keeps the final descriptor. LeadsThroughLink walks every part,
 * the entry included, and reports whether the walk stopped at a link.
 */
#include "platform/PinnedFolder.h"

#include "platform/DriveMap.h"
#include "platform/HostNames.h"
#include "platform/NoFollowWalk.h"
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
    // THostFile does not carry the drive, so the drive letter is taken again from the expanded
    // path.
    const TDriveMapping* drive = map->Find(ExpandFileName(windowsPath)[0]);
    if (drive == nullptr)
        return false;
    root = drive->HostRoot;
    // skip covers the root and the slash after it. Example: root "/srv/c", path "/srv/c/a/b" gives
    // skip 7 and parts a, b.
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

} // namespace

TPinnedEntry::~TPinnedEntry() {
    if (FFolder >= 0)
        ::close(FFolder);
}

bool TPinnedEntry::Open(const std::string& windowsPath) {
    // A previously held folder is closed first, so a failed Open holds nothing.
    if (FFolder >= 0)
        ::close(std::exchange(FFolder, -1));
    std::string root;
    std::vector<std::string> parts;
    if (!PartsBelowDrive(windowsPath, root, parts))
        return false;
    TNoFollowWalk walk(root, TFolderHold::PathOnly);
    for (size_t i = 0; walk.IsOpen() && i + 1 < parts.size(); ++i)
        walk.Enter(parts[i]);
    if (!walk.IsOpen())
        return false;
    FFolder = walk.Release();
    // FName is the located host name, which may differ in case from the name the Windows path
    // writes.
    FName = parts.back();
    FWrittenName = HostNameFromWindows(
        ExtractFileName(ExcludeTrailingPathDelimiter(ExpandFileName(windowsPath))));
    return true;
}

std::string TPinnedEntry::HeldPath(const std::string& name) const {
    // The path reaches the entry only while this descriptor stays open.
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
    TNoFollowWalk walk(root, TFolderHold::PathOnly);
    for (const auto& part : parts)
        if (!walk.Enter(part))
            return walk.Refusal() == TLevelRefusal::Link;
    return false;
}

} // namespace platform
