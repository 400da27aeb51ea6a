// Any bytes as a package container and as a client-carrying package, in a drive-mapped folder
// of the fuzzer's own: unpacking writes members only into the package folder, whatever their
// stored names, and the client replacement writes only the client program. Errors are expected;
// crashes, leaks, hangs and files anywhere else are not.
#include "installer/uClientReplace.h"
#include "installer/uContainer.h"
#include "platform/Exceptions.h"
#include "platform/Settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path gBase; // the settings file and drive C:
fs::path gRoot;
fs::path gPackages;

void Write(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Everything on drive C: must be the package folder, its files and the client program.
void CheckNothingOutside() {
    for (const auto& entry : fs::directory_iterator(gRoot)) {
        const auto name = entry.path().filename();
        if (name != "vnp" && name != "veltrixcli.exe") {
            std::fprintf(stderr, "written outside the package folder: %s\n", entry.path().c_str());
            std::abort();
        }
    }
}

void Clear() {
    for (const auto& entry : fs::directory_iterator(gPackages))
        fs::remove_all(entry.path());
    fs::remove(gRoot / "veltrixcli.exe");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "fuzz-installer-XXXXXX").string();
    gBase = ::mkdtemp(pattern.data());
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(gBase, ignored);
    });
    const fs::path& base = gBase;
    gRoot = base / "c";
    gPackages = gRoot / "vnp";
    fs::create_directories(gPackages);
    std::ofstream(base / "veltrix.ini") << "[Settings]\nDrives=C=" << gRoot.string() << "\n";
    ::setenv("VELTRIX_CONFIG", (base / "veltrix.ini").c_str(), 1);
    platform::ReloadSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Write(gPackages / "in.vnp", data, size);
    try {
        installer::UnpackContainer("C:\\vnp\\", "in.vnp");
    } catch (const std::exception&) {
    }
    CheckNothingOutside();

    Write(gPackages / "in.vnp", data, size);
    try {
        installer::ReplaceClientFromPackage("C:\\vnp\\in.vnp", "C:\\veltrixcli.exe", "vermil");
    } catch (const std::exception&) {
    }
    CheckNothingOutside();
    Clear();
    return 0;
}
