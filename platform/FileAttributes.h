// The Windows attributes of host files, shared by the attribute functions and the file search.
#pragma once

#include <string_view>
#include <sys/stat.h>

namespace platform {

// The attribute bits of the file API.
enum : unsigned {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faReparsePoint = 0x400,
    faAnyFile = 0x3F,
    faInvalid = 0xFFFFFFFFu, // INVALID_FILE_ATTRIBUTES
};

// A name that begins with "." is hidden; "." and ".." (a folder itself and its parent) are not.
bool IsHiddenName(std::string_view name);

// The attributes of a host entry from its status (for a link, that of the file it leads to): a
// folder, else a file with the archive attribute; read-only when the owner may not write. A
// link to a folder is faReparsePoint without faDirectory, so that a walk never enters it.
unsigned AttributesOf(std::string_view name, const struct stat& info, bool linkToFolder);

} // namespace platform
