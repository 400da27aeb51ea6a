/*
 * Finds the user's home, configuration and documents folders from the environment, the password
 * database and the XDG user-dirs file. DocumentsHostFolder chains the others: it finds home,
 * derives the documents folder from it, and falls back to home and then to an empty string when a
 * candidate is not an existing directory.
 */
#include "platform/UserFolders.h"

#include "platform/HostFiles.h"
#include "platform/Text.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// stat follows symbolic links; an empty path, a path stat cannot reach, or one that is not a
// directory gives false.
bool IsFolder(const std::string& hostPath) {
    struct stat info {};
    return !hostPath.empty() && ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// $XDG_DOCUMENTS_DIR, else the entry of user-dirs.dirs, else ~/Documents.
std::string XdgDocumentsFolder(const std::string& home) {
    std::string folder = Environment("XDG_DOCUMENTS_DIR");
    std::string dirs;
    // The key is found at the start of the file or after a newline, and its value runs to the next
    // double quote; 19 and 20 are the key's length with its opening quote, without and with the
    // newline.
    if (folder.empty() && ReadHostFile(ConfigHome() + "/user-dirs.dirs", dirs)) {
        const size_t at = dirs.find("\nXDG_DOCUMENTS_DIR=\"");
        const size_t start = dirs.compare(0, 19, "XDG_DOCUMENTS_DIR=\"") == 0 ? 19
                             : at != std::string::npos                        ? at + 20
                                                                              : std::string::npos;
        const size_t end = start == std::string::npos ? start : dirs.find('"', start);
        if (end != std::string::npos)
            folder = dirs.substr(start, end - start);
    }
    // Only a leading $HOME is replaced, e.g. "$HOME/Docs" becomes home + "/Docs".
    if (StartsWith(folder, "$HOME"))
        folder = home + folder.substr(5);
    return folder.empty() && !home.empty() ? home + "/Documents" : folder;
}

} // namespace

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        // The password database is consulted only when HOME is unset or empty.
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir)
            home = entry->pw_dir;
    }
    return home;
}

std::string ConfigHome() {
    const std::string xdg = Environment("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used; otherwise the result is home plus "/.config", or
    // empty when no home is known.
    if (!xdg.empty() && xdg[0] == '/')
        return xdg;
    const std::string home = HomeFolder();
    return home.empty() ? "" : home + "/.config";
}

std::string DocumentsHostFolder() {
    const std::string home = HomeFolder();
    const std::string documents = XdgDocumentsFolder(home);
    if (IsFolder(documents))
        return documents;
    return IsFolder(home) ? home : "";
}

} // namespace platform
