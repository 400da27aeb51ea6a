// Folders entered one level at a time without following symbolic links: the ground of every
// walk that must stay below a folder, whoever plants a link on the way.
#pragma once

#include <string>

namespace platform {

// How the walk holds the folders it enters.
enum class TFolderHold {
    PathOnly, // O_PATH: enough for the *at calls, needs no read permission
    Readable, // O_RDONLY: the folder must be readable
};

// Why the walk could not enter a level.
enum class TLevelRefusal {
    None,
    Link,     // the name is a symbolic link (to a folder or to anything else)
    NoFolder, // missing, no folder, or it cannot be opened
};

// One open folder that goes down level by level. The starting folder is trusted as it stands
// (links on its own host path are followed); no level below it may be a link.
class TNoFollowWalk {
public:
    TNoFollowWalk(const std::string& hostFolder, TFolderHold hold);
    ~TNoFollowWalk();
    TNoFollowWalk(const TNoFollowWalk&) = delete;
    TNoFollowWalk& operator=(const TNoFollowWalk&) = delete;

    // False when the starting folder could not be opened, or a level was refused.
    bool IsOpen() const { return FFolder >= 0; }
    // Goes down into the folder `name` (one name, no "/") of the current one. False, holding
    // nothing any more, when it is refused; Refusal() says why.
    bool Enter(const std::string& name);
    TLevelRefusal Refusal() const { return FRefusal; }

    // The current folder; Release hands it over to the caller, who closes it.
    int Folder() const { return FFolder; }
    int Release();

private:
    int FFolder = -1;
    int FFlags;
    TLevelRefusal FRefusal = TLevelRefusal::None;
};

} // namespace platform
