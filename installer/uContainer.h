// Package containers (*.vnp): plain tar archives whose members are written, unchanged, into the
// folder that holds the container.
#pragma once

#include <string>
#include <string_view>

namespace installer {

// True when a member stored under this name lands inside the folder it is unpacked into: not
// rooted, no drive, and no part that climbs to a parent folder.
bool IsNameInsideFolder(std::string_view storedName);

// Writes every member of `folder + containerName`, in stored order, to `folder` joined with its
// stored name; a file of that name is replaced (a link in its place is replaced itself, what it
// names is never written). Each member is written whole or not at all, a sparse one with its
// holes as holes and its full size. Failures: EFOpenError for a container that cannot be opened,
// EArchiveError for one that is no tar archive, EFCreateError for a member that cannot be
// written (a folder entry, a missing subfolder, a read-only file), whose name would lead out of
// the folder or through a linked subfolder, or whose size exceeds the room left on the drive.
void UnpackContainer(const std::string& folder, const std::string& containerName);

} // namespace installer
