// The native stand-in client: package paths arrive as host paths or as Windows paths, which are
// mapped through the suite's drive map.
#include "platform/Paths.h"
#include "testbed/veltrixcli/Client.h"

#include <cctype>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path HostPath(const std::string& argument) {
    const bool windows = argument.size() >= 3 &&
                         std::isalpha(static_cast<unsigned char>(argument[0])) &&
                         argument[1] == ':' && (argument[2] == '\\' || argument[2] == '/');
    return windows ? fs::path(platform::HostPathForFile(argument)) : fs::path(argument);
}

} // namespace

int main(int argc, char** argv) {
    return testbed::RunClient(fs::read_symlink("/proc/self/exe"), argc, argv, HostPath);
}
