#include "platform/Settings.h"

#include "platform/Exceptions.h"
#include "platform/HostFiles.h"
#include "platform/HostNames.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kSection = "Settings";

struct TDefault {
    const char* Name;
    const char* Value;
    // A text of the programs (CP1250 inside, UTF-8 in the file) rather than a host path.
    bool Text;
};

// The default texts are ASCII, the same in both code pages.
constexpr TDefault kDefaults[] = {
    {"DatabaseUser", "f831x", true},
    {"DatabasePassword", "vermil", true},
    {"PackagePassphrase", "vermil", true},
    {"ManifestAddress", "http://update.veltrix.hu/veltrixcheck.xml", true},
    {"DatabaseClientLibrary", "libfbclient.so.2", false},
    {"WindowsLauncher", "wine", false},
};

bool IsTextSetting(const std::string& name) {
    for (const auto& d : kDefaults)
        if (SameTextAscii(name, d.Name))
            return d.Text;
    return false;
}

// A text setting as the programs take it: its CP1250 bytes. A character that code page lacks is
// refused rather than replaced, since a changed passphrase or password fails far from here.
std::string SettingText(const std::string& name, const std::string& utf8) {
    if (!IsTextSetting(name))
        return utf8;
    if (auto text = WindowsTextFromHost(utf8))
        return *std::move(text);
    throw ESettingsError("The setting " + name + " in " + WindowsNameFromHost(SettingsFileName()) +
                         " holds a character outside code page 1250");
}

std::mutex gMutex;
std::optional<TIniText> gFile;
std::atomic<unsigned> gGeneration{0};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

TIniText& LoadedLocked() {
    if (!gFile) {
        const std::string path = SettingsFileName();
        std::string bytes;
        struct stat info {};
        const bool missing = ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
        if (!missing && !ReadHostFile(path, bytes))
            throw ESettingsError("The settings file " + WindowsNameFromHost(path) +
                                 " cannot be read");
        gFile.emplace(std::move(bytes));
    }
    return *gFile;
}

// The folders of the default settings file are made for it; a file named by VELTRIX_CONFIG
// must have its folder already.
void MakeDefaultFolders(const std::string& path) {
    if (!Environment("VELTRIX_CONFIG").empty())
        return;
    const std::string config = ConfigHome();
    ::mkdir(config.c_str(), 0700);
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
}

// Writes one change into the file as it is now, so that what other processes wrote since this
// one read it stays; this process then sees its own change on top of the copy it read. False,
// with errno saying why, when the file cannot be written.
bool WriteLocked(const std::string& section, const std::string& name, const std::string& value,
                 bool sectionOnly) {
    const auto apply = [&](TIniText& text) {
        return sectionOnly ? text.AddSection(section) : text.Write(section, name, value);
    };
    const std::string path = SettingsFileName();
    MakeDefaultFolders(path);
    {
        const THostWriteLock lock(path);
        if (!RewriteIniFile(lock, path, 0600, apply))
            return false;
    }
    apply(LoadedLocked());
    return true;
}

// The section that stands for a registry key: the key's last part, a trailing delimiter aside.
std::string RegistrySection(const std::string& key) {
    const bool trailing = !key.empty() && (key.back() == '\\' || key.back() == '/');
    const std::string trimmed = trailing ? key.substr(0, key.size() - 1) : key;
    return trimmed.substr(trimmed.find_last_of('\\') + 1);
}

} // namespace

std::string SettingsFileName() {
    const std::string configured = Environment("VELTRIX_CONFIG");
    if (!configured.empty())
        return configured;
    return ConfigHome() + "/Veltrix/veltrix.ini";
}

std::string WineDriveMapSpec(const std::string& prefix) {
    std::string spec;
    for (char l = 'a'; l <= 'z'; ++l) {
        const std::string link = prefix + "/dosdevices/" + l + ":";
        char resolved[PATH_MAX];
        struct stat info {};
        if (::realpath(link.c_str(), resolved) == nullptr || ::stat(resolved, &info) != 0 ||
            !S_ISDIR(info.st_mode))
            continue;
        spec += std::string(spec.empty() ? "" : ";") + static_cast<char>(l - 32) + "=" + resolved;
    }
    return spec;
}

std::string DefaultDriveMapSpec() {
    std::string folder = Environment("WINEPREFIX");
    if (folder.empty() && !Environment("HOME").empty())
        folder = Environment("HOME") + "/.wine";
    const std::string wine = folder.empty() ? "" : WineDriveMapSpec(folder);
    return wine.empty() ? "C=/" : wine;
}

std::string DefaultSetting(const std::string& name) {
    if (SameTextAscii(name, "Drives"))
        return DefaultDriveMapSpec();
    for (const auto& d : kDefaults)
        if (SameTextAscii(name, d.Name))
            return d.Value;
    return {};
}

std::string Setting(const std::string& name) {
    {
        std::lock_guard lock(gMutex);
        if (auto value = LoadedLocked().Read(kSection, name))
            return SettingText(name, *value);
    }
    return DefaultSetting(name);
}

void WriteSetting(const std::string& name, const std::string& value) {
    std::lock_guard lock(gMutex);
    const std::string stored = IsTextSetting(name) ? HostNameFromWindows(value) : value;
    if (!WriteLocked(kSection, name, stored, false)) {
        const int error = errno;
        throw ESettingsError("The setting " + name + " cannot be written to " +
                             WindowsNameFromHost(SettingsFileName()) + ": " +
                             (error == ELOOP ? "it is a symbolic link" : ErrorText(error)));
    }
}

void ReloadSettings() {
    std::lock_guard lock(gMutex);
    gFile.reset();
    ++gGeneration;
}

unsigned SettingsGeneration() {
    return gGeneration.load();
}

std::string ReadRegistryString(const std::string& key, const std::string& name,
                               const std::string& def) {
    std::lock_guard lock(gMutex);
    const auto value = LoadedLocked().Read(RegistrySection(key), name);
    return value ? WindowsNameFromHost(*value) : def;
}

void WriteRegistryString(const std::string& key, const std::string& name,
                         const std::string& value) {
    std::lock_guard lock(gMutex);
    if (!WriteLocked(RegistrySection(key), name, HostNameFromWindows(value), false))
        throw ESettingsError("Failed to set data for '" + name + "'");
}

bool OpenRegistryKey(const std::string& key) {
    std::lock_guard lock(gMutex);
    return LoadedLocked().HasSection(RegistrySection(key)) ||
           WriteLocked(RegistrySection(key), "", "", true);
}

bool RegistryKeyExists(const std::string& key) {
    std::lock_guard lock(gMutex);
    return LoadedLocked().HasSection(RegistrySection(key));
}

} // namespace platform
