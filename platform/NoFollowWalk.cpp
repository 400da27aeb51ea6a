/*
 * Holds one folder descriptor and swaps it level by level: Enter opens the named child relative to
 * the held folder with O_NOFOLLOW, keeps it only if it is a folder, and closes the parent either
 * way. So the walk holds at most one descriptor. A refused level leaves nothing held and records
 * why, and every later Enter returns false at once.
 */
#include "platform/NoFollowWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

bool IsLink(int folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(info.st_mode);
}

} // namespace

TNoFollowWalk::TNoFollowWalk(const std::string& hostFolder, TFolderHold hold)
    : FFlags((hold == TFolderHold::PathOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC) {
    FFolder = ::open(hostFolder.c_str(), FFlags);
    if (FFolder < 0)
        FRefusal = TLevelRefusal::NoFolder;
}

TNoFollowWalk::~TNoFollowWalk() {
    if (FFolder >= 0)
        ::close(FFolder);
}

bool TNoFollowWalk::Enter(const std::string& name) {
    if (FFolder < 0)
        return false;
    int next = ::openat(FFolder, name.c_str(), FFlags | O_NOFOLLOW);
    // A path-only open may hand out the link itself rather than refuse it.
    struct stat info {};
    // fstat on the new descriptor turns away anything that is not a folder, such as a link an
    // O_PATH open returned as itself.
    if (next >= 0 && (::fstat(next, &info) != 0 || !S_ISDIR(info.st_mode)))
        ::close(std::exchange(next, -1));
    // After a failed open, an lstat of the name tells a link apart from a missing or non-folder
    // entry.
    if (next < 0)
        FRefusal = IsLink(FFolder, name) ? TLevelRefusal::Link : TLevelRefusal::NoFolder;
    ::close(std::exchange(FFolder, next));
    return next >= 0;
}

int TNoFollowWalk::Release() {
    return std::exchange(FFolder, -1);
}

} // namespace platform
