// Windows paths, drive map settings, search masks and host names from arbitrary bytes: no
// crash, a resolved path never leaves its drive's folder, and names convert back unchanged.
#include "platform/DriveMap.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::EOSError;
using platform::ESettingsError;

namespace {

std::string gRoot;
std::string gDriveC;
std::string gDriveD;

// The fuzzer only looks paths up, so the scratch folders are as they were made.
void RemoveScratch() {
    ::rmdir((gDriveC + "/Sub").c_str());
    ::rmdir(gDriveC.c_str());
    ::rmdir(gDriveD.c_str());
    ::unlink((gRoot + "/veltrix.ini").c_str());
    ::rmdir(gRoot.c_str());
}

bool Within(const std::string& root, const std::string& path) {
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

void CheckPath(const std::string& path) {
    const std::string expanded = platform::ExpandFileName(path);
    try {
        const platform::THostFile file = platform::LocateHostFile(path);
        const char drive = static_cast<char>(expanded[0] & ~0x20);
        if (!Within(drive == 'C' ? gDriveC : gDriveD, file.Path))
            std::abort(); // ".." or a separator led outside the drive's folder
    } catch (const EOSError&) {
    }
    platform::ExtractFilePath(path);
    platform::ExtractFileName(path);
    platform::ExtractFileExt(path);
}

void CheckDriveSpec(const std::string& spec) {
    try {
        const platform::TDriveMap map = platform::TDriveMap::Parse(spec);
        for (const auto& d : map.Drives()) {
            const auto windows = map.WindowsPathFor(d.HostRoot);
            if (!windows || (*windows)[1] != ':')
                std::abort(); // a drive's own folder is its root
        }
    } catch (const ESettingsError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/veltrix-fuzz-path-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        std::abort();
    const std::string root = gRoot = pattern;
    std::atexit(RemoveScratch);
    gDriveC = root + "/c";
    gDriveD = root + "/d";
    ::mkdir(gDriveC.c_str(), 0700);
    ::mkdir(gDriveD.c_str(), 0700);
    ::mkdir((gDriveC + "/Sub").c_str(), 0700);
    const std::string config = root + "/veltrix.ini";
    if (FILE* f = std::fopen(config.c_str(), "w")) {
        std::fprintf(f, "[Settings]\nDrives=C=%s;D=%s\n", gDriveC.c_str(), gDriveD.c_str());
        std::fclose(f);
    }
    ::setenv("VELTRIX_CONFIG", config.c_str(), 1);
    platform::ReloadSettings();
    ::chdir(gDriveC.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckPath(input);
    CheckDriveSpec(input);
    const size_t split = input.find('\n');
    if (split != std::string::npos)
        platform::MatchesMask(input.substr(0, split), input.substr(split + 1));
    if (platform::WindowsNameFromHost(platform::HostNameFromWindows(input)) != input)
        std::abort(); // every CP1250 name survives the way to the host and back
    platform::WindowsNameFromHost(input);
    return 0;
}
