// Names looked up without regard to letter case, without reading the whole folder each time.
//
// A folder's names are kept by their case-folded form, per folder (device and inode), and kept
// true by the kernel's change notices (inotify) for that folder, so a change made by any process,
// the suite's own creates and renames included, reaches the index before the next lookup, also
// within one tick of the file system's clock. Folders on file systems whose changes may come from
// elsewhere (network file systems), or when no notices can be had, are read for every lookup.
#pragma once

#include <string>

namespace platform {

// The host name in the host folder `hostFolder` that equals the CP1250 name `cpName` but for
// letter case; of several such names the lowest in byte order, so the choice does not depend on
// the order of the folder; empty when there is none or the folder cannot be read.
std::string FindNameIgnoringCase(const std::string& hostFolder, const std::string& cpName);

} // namespace platform
