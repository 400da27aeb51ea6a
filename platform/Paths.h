// Windows paths inside the suite, host paths at the file system.
#pragma once

#include <string>

namespace platform {

// The host path of a file named by a Windows path (drive map, case-insensitive lookup of
// components that do not exist as written, CP1250 names as UTF-8). Throws Exception when the
// path lies on no mapped drive.
std::string HostPathForFile(const std::string& windowsPath);

} // namespace platform
