// The stand-in client as a Windows program, for installations hosted under Wine: its paths are
// Windows paths already.
#include "testbed/veltrixcli/Client.h"

#include <windows.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    wchar_t self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return testbed::RunClient(
        std::filesystem::path(std::wstring(self, length)), argc, argv,
        [](const std::string& argument) { return std::filesystem::path(argument); });
}
