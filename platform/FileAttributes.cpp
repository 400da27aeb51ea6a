/*
 * Derives the Windows attribute bits of a host entry from its name and status.
 */
#include "platform/FileAttributes.h"

namespace platform {

bool IsHiddenName(std::string_view name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

unsigned AttributesOf(std::string_view name, const struct stat& info, bool linkToFolder) {
    // A link to a folder gets faReparsePoint alone; e.g. a read-only ".cfg" file yields 0x20 |
    // 0x01 | 0x02 = 0x23.
    unsigned attr = linkToFolder ? faReparsePoint : S_ISDIR(info.st_mode) ? faDirectory : faArchive;
    if ((info.st_mode & S_IWUSR) == 0)
        attr |= faReadOnly;
    if (IsHiddenName(name))
        attr |= faHidden;
    return attr;
}

} // namespace platform
