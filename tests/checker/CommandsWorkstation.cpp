/*
 * Builds a throwaway workstation in a new temporary folder: host folders c and d for the drives, a
 * home folder that lies on neither drive, and D:\Users\me\Documents. The constructor sets HOME,
 * XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR through scoped environment objects. It then hands
 * TDriveSettings the path <root>/veltrix.ini and the drive map. The file helpers turn Windows
 * paths into host paths through platform::HostPathForFile. The destructor undoes this in reverse
 * order, then makes every entry writable again so the whole tree can be removed.
 */
#include "tests/checker/CommandsWorkstation.h"

#include "platform/Paths.h"
#include "platform/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the returned string is
// the new folder's path, e.g. /tmp/veltrix-commands-k3Fq9Z.
std::string MakeRoot() {
    std::string pattern = (fs::temp_directory_path() / "veltrix-commands-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a workstation folder");
    return pattern;
}

} // namespace

CommandsWorkstation::CommandsWorkstation(const std::string& extraSettings, bool withDriveC)
    : FRoot(MakeRoot()) {
    // All of c, d, home and Documents are made even when drive C is left out of the map, so the
    // folder layout is the same in both cases.
    fs::create_directories(FRoot + "/c");
    fs::create_directories(FRoot + "/d");
    fs::create_directories(FRoot + "/home");
    fs::create_directories(FRoot + "/d/Users/me/Documents");
    // HOME is the parent of D:\Users\me\Documents, which puts the documents folder on drive D.
    const std::string home = FRoot + "/d/Users/me";
    const std::string xdgConfig = FRoot + "/xdg";
    FEnvironment.push_back(std::make_unique<veltrixtest::TScopedEnv>("HOME", home));
    FEnvironment.push_back(std::make_unique<veltrixtest::TScopedEnv>("XDG_CONFIG_HOME", xdgConfig));
    FEnvironment.push_back(
        std::make_unique<veltrixtest::TScopedEnv>("XDG_DOCUMENTS_DIR", std::nullopt));
    // With root /tmp/veltrix-commands-k3Fq9Z this gives
    // "C=/tmp/veltrix-commands-k3Fq9Z/c;D=/tmp/veltrix-commands-k3Fq9Z/d"; without drive C only
    // the "D=..." part remains.
    const std::string drives =
        (withDriveC ? "C=" + FRoot + "/c;" : std::string()) + "D=" + FRoot + "/d";
    FSettings = std::make_unique<veltrixtest::TDriveSettings>(FRoot + "/veltrix.ini", drives,
                                                              extraSettings);
}

// Overwrites HOME directly (the 1 allows replacing). <root>/home maps to no drive, so no Windows
// documents folder can be derived from it.
void CommandsWorkstation::MoveHomeOffTheDrives() const {
    ::setenv("HOME", (FRoot + "/home").c_str(), 1);
}

// The settings go first and the variables after. The platform then reloads its settings so later
// tests see the restored ones. Permissions are widened before removal so folders made read-only by
// SetReadOnly do not stop remove_all. Every error is swallowed so the destructor cannot throw.
CommandsWorkstation::~CommandsWorkstation() {
    FSettings.reset();
    // Popping one at a time undoes the variables from the last set to the first.
    while (!FEnvironment.empty())
        FEnvironment.pop_back();
    platform::ReloadSettings();
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(FRoot, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FRoot, ignored);
}

std::string CommandsWorkstation::Host(const std::string& windowsPath) const {
    return platform::HostPathForFile(windowsPath);
}

void CommandsWorkstation::WriteFile(const std::string& windowsPath,
                                    const std::string& content) const {
    const fs::path host = Host(windowsPath);
    fs::create_directories(host.parent_path());
    // Binary mode writes the bytes unchanged, with no newline translation, and replaces any
    // earlier content.
    std::ofstream(host, std::ios::binary) << content;
}

// An unreadable or absent file yields the marker "<missing>", so a test can tell it apart from a
// file that exists but is empty.
std::string CommandsWorkstation::ReadFile(const std::string& windowsPath) const {
    std::ifstream file(Host(windowsPath), std::ios::binary);
    if (!file)
        return "<missing>";
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool CommandsWorkstation::Exists(const std::string& windowsPath) const {
    std::error_code ignored;
    // The error_code overload makes an unreachable path read as absent rather than throw.
    return fs::exists(Host(windowsPath), ignored);
}

void CommandsWorkstation::MakeFolder(const std::string& windowsPath) const {
    fs::create_directories(Host(windowsPath));
}

// Making a file read-only removes all three write bits. Undoing it adds them back, then drops the
// group and others bits, leaving only the owner's. For example, 0644 becomes 0444 and then returns
// to 0644 (via 0666).
void CommandsWorkstation::SetReadOnly(const std::string& windowsPath, bool readOnly) const {
    fs::permissions(Host(windowsPath),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
    if (!readOnly)
        fs::permissions(Host(windowsPath), fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
}

bool CommandsWorkstation::IsReadOnly(const std::string& windowsPath) const {
    struct stat info {};
    // Only the owner's write bit decides; a path that cannot be stat'ed counts as not read-only.
    return ::stat(Host(windowsPath).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

std::vector<std::string> CommandsWorkstation::Names(const std::string& windowsFolder) const {
    std::vector<std::string> names;
    std::error_code ignored;
    // A missing folder gives an empty list instead of an exception. The iterator never yields "."
    // or "..".
    for (const auto& entry : fs::directory_iterator(Host(windowsFolder), ignored))
        names.push_back(entry.path().filename().string());
    // Sorting gives a fixed order whatever order the file system lists entries in.
    std::sort(names.begin(), names.end());
    return names;
}
