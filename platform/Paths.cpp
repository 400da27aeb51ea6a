#include "platform/Paths.h"

namespace platform {

// Interim mapping until the drive map lands: backslashes become slashes.
std::string HostPathForFile(const std::string& windowsPath) {
    std::string host = windowsPath;
    for (auto& c : host)
        if (c == '\\')
            c = '/';
    return host;
}

} // namespace platform
