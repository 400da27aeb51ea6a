// Whole-file reads and small helpers on host files (UTF-8 host paths), the ground under the ini
// files, the settings file, CopyFile and the file replacements (see ReplacingFile.h).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// A host file descriptor, closed when it goes.
class THostFd {
public:
    explicit THostFd(int fd = -1) : FFd(fd) {}
    ~THostFd();
    THostFd(const THostFd&) = delete;
    THostFd& operator=(const THostFd&) = delete;

    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    // Closes it now; false when the close reports that written data did not reach the file.
    bool Close();

private:
    int FFd;
};

// The whole file; false when it cannot be read (a missing file included).
bool ReadHostFile(const std::string& hostPath, std::string& contents);

// Writes all bytes to a descriptor (EINTR and short writes handled).
bool WriteAll(int fd, std::string_view bytes);

// True when another opener holds a share-mode lock (flock) on the host file.
bool IsHostFileInUse(const std::string& hostPath);

// The mode a new file gets from open(O_CREAT, 0666) under the process's umask.
mode_t NewFileMode();

// True when the host file exists and its owner may not write it (the read-only attribute).
bool IsHostFileReadOnly(const std::string& hostPath);

} // namespace platform
