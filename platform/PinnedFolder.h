// Entries reached without following symbolic links: what the file functions delete, change or
// write stays where its Windows path says, whoever plants a link on the way or in its place.
#pragma once

#include <string>
#include <sys/stat.h>

namespace platform {

// An entry named by a Windows path, with the folder that holds it open. The folder is reached
// from its drive's folder (the `Drives` setting, trusted as it stands) one level at a time, and
// no level may be a symbolic link. Whatever is done to the entry through the held folder stays
// in that folder, even when a folder on the way is swapped for a link meanwhile.
class TPinnedEntry {
public:
    TPinnedEntry() = default;
    ~TPinnedEntry();
    TPinnedEntry(const TPinnedEntry&) = delete;
    TPinnedEntry& operator=(const TPinnedEntry&) = delete;

    // False, holding nothing, when the path lies on no drive, names a drive's root, or a folder
    // on its way is missing, no folder, or a link.
    bool Open(const std::string& windowsPath);

    // The held folder (a path-only descriptor, for the *at calls) and the entry's host name in
    // it: the name as the folder lists it when it exists in another letter case.
    int Folder() const { return FFolder; }
    const std::string& Name() const { return FName; }
    // The name as the Windows path writes it (what a new entry or a rename is called).
    const std::string& WrittenName() const { return FWrittenName; }
    // A host path to the entry (or to another name) through the held folder, for calls that
    // take paths.
    std::string HeldPath() const { return HeldPath(FName); }
    std::string HeldPath(const std::string& name) const;
    // The entry's own status (a link's, not its target's); false when it does not exist.
    bool Status(struct stat& info) const;

private:
    int FFolder = -1;
    std::string FName;
    std::string FWrittenName;
};

// True when the entry a Windows path names, or a folder on its way below the drive's folder, is
// a symbolic link.
bool LeadsThroughLink(const std::string& windowsPath);

} // namespace platform
