// Ini file bytes of any kind: reading never crashes, and a write changes its one key only.
#include "platform/Convert.h"
#include "platform/IniFiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kSections[] = {"DIRS", "SYSTEM", "dirs", "GENERAL"};
const char* const kKeys[] = {"Update", "Backup", "SERVERNAME", "LinkID"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const platform::TIniText before(bytes);
    for (const char* section : kSections)
        for (const char* key : kKeys)
            if (const auto value = before.Read(section, key))
                platform::StrToIntDef(*value, -1);

    platform::TIniText after(bytes);
    if (!after.Write("DIRS", "Update", "C:\\inst\\VNP\\"))
        std::abort(); // valid names and values are always written
    if (after.Read("DIRS", "Update") != std::optional<std::string>("C:\\inst\\VNP\\"))
        std::abort();
    for (const char* section : {"SYSTEM", "GENERAL"})
        for (const char* key : kKeys)
            if (before.Read(section, key) != after.Read(section, key))
                std::abort(); // another section's keys keep their values
    if (before.Read("DIRS", "Backup") != after.Read("DIRS", "Backup"))
        std::abort(); // so do the section's other keys
    platform::TIniText again = after;
    again.Write("DIRS", "Update", "C:\\inst\\VNP\\");
    if (again.Bytes() != after.Bytes())
        std::abort(); // writing the same value twice changes nothing more
    return 0;
}
