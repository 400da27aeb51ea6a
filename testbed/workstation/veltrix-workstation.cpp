// Builds the demo's sample workstation in a new folder and writes its settings file.
// Usage: veltrix-workstation <folder>   (prints the settings file's path)
#include "testbed/workstation/uWorkstation.h"

#include <cstdio>
#include <exception>
#include <filesystem>

// The Firebird client keeps its character set converters for the life of the process; in the
// sanitizer build that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so";
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <new workstation folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = std::filesystem::absolute(argv[1]);
    std::error_code error;
    if (std::filesystem::exists(root) && !std::filesystem::is_empty(root, error)) {
        std::fprintf(stderr, "%s: %s exists and is not empty\n", argv[0], root.c_str());
        return 1;
    }
    try {
        const testbed::TWorkstation workstation(root);
        testbed::BuildSampleWorkstation(workstation);
        std::printf("%s\n", workstation.WriteSettingsFile().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
