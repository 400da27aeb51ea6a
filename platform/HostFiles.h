// Whole-file reads and all-or-nothing replacements of host files (UTF-8 host paths), the ground
// under the ini files, the settings file and CopyFile.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// The whole file; false when it cannot be read (a missing file included).
bool ReadHostFile(const std::string& hostPath, std::string& contents);

// Writes a new file beside `target` through `fill`, gives it `mode` and renames it over
// `target` (a symbolic link is replaced at its end point), so readers see the old file or the
// new one and a failure leaves the old one untouched. A replaced file keeps its owner. When the
// folder takes no new files but the target itself is writable, the target is rewritten in place.
bool ReplaceHostFile(const std::string& target, mode_t mode,
                     const std::function<bool(int fd)>& fill);
bool ReplaceHostFileContents(const std::string& target, std::string_view contents, mode_t mode);

// Writes all bytes to a descriptor (EINTR and short writes handled).
bool WriteAll(int fd, std::string_view bytes);

// True when another opener holds a share-mode lock (flock) on the host file.
bool IsHostFileInUse(const std::string& hostPath);

// The mode a new file gets from open(O_CREAT, 0666) under the process's umask.
mode_t NewFileMode();

// True when the host file exists and its owner may not write it (the read-only attribute).
bool IsHostFileReadOnly(const std::string& hostPath);

} // namespace platform
