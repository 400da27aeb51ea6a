/*
 * Parses the Drives setting into mappings sorted by letter and translates host paths to Windows
 * paths through the longest root that holds them. The process's drive state (map, current drive
 * and per-drive folders) lives in one global guarded by a mutex, rebuilt whenever the settings
 * generation changes. Each public accessor locks the mutex, calls StateLocked and reads from it.
 * StateLocked and FolderOfLocked assume the mutex is already held.
 */
#include "platform/DriveMap.h"

#include "platform/Exceptions.h"
#include "platform/HostNames.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

[[noreturn]] void BadSpec(std::string_view spec, const char* why) {
    throw ESettingsError("Invalid Drives setting \"" + std::string(spec) + "\": " + why);
}

bool HoldsHostPath(std::string_view root, std::string_view path) {
    // The root "/" holds every absolute path.
    if (root == "/")
        return !path.empty() && path[0] == '/';
    // Matches only at a part boundary: "/srv/c" holds "/srv/c" and "/srv/c/x" but not "/srv/cd".
    return path.substr(0, root.size()) == root &&
           (path.size() == root.size() || path[root.size()] == '/');
}

std::string ResolvedRoot(const std::string& root) {
    char resolved[PATH_MAX];
    // realpath fails for a missing folder, which is then kept as written.
    if (::realpath(root.c_str(), resolved) != nullptr)
        return resolved;
    return root;
}

} // namespace

std::string NormalHostPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    // The <= bound also takes the part after the last slash. For example, "/a/./b/../c" gives the
    // parts a and c, that is "/a/c"; ".." at the root is dropped, so "/.." gives "/".
    while (i <= path.size()) {
        const size_t slash = std::min(path.find('/', i), path.size());
        const std::string_view part = path.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string out;
    for (const auto part : parts)
        out.append("/").append(part);
    return out.empty() ? "/" : out;
}

TDriveMap::TDriveMap(std::vector<TDriveMapping> drives) : FDrives(std::move(drives)) {
    // Sorting puts Drives() in letter order, which the fallback to the first drive relies on.
    std::sort(FDrives.begin(), FDrives.end(),
              [](const auto& a, const auto& b) { return a.Letter < b.Letter; });
}

TDriveMap TDriveMap::Parse(std::string_view spec) {
    std::vector<TDriveMapping> drives;
    size_t i = 0;
    while (i <= spec.size()) {
        const size_t end = std::min(spec.find(';', i), spec.size());
        const std::string_view part = TrimView(spec.substr(i, end - i));
        i = end + 1;
        // Empty parts are skipped, so a trailing ";" is accepted.
        if (part.empty())
            continue;
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos)
            BadSpec(spec, "each drive reads X=/host/folder");
        const std::string_view letter = TrimView(part.substr(0, eq));
        const std::string_view root = TrimView(part.substr(eq + 1));
        // Clearing 0x20 upper-cases an ASCII letter; anything that is not a single character
        // becomes 0 and is rejected.
        const char l = letter.size() == 1 ? static_cast<char>(letter[0] & ~0x20) : 0;
        if (l < 'A' || l > 'Z')
            BadSpec(spec, "a drive is one letter A to Z");
        if (root.empty() || root[0] != '/')
            BadSpec(spec, "a drive folder is an absolute host path");
        // Letters are compared after upper-casing, so "c=/a;C=/b" is rejected.
        if (std::any_of(drives.begin(), drives.end(), [&](auto& d) { return d.Letter == l; }))
            BadSpec(spec, "a drive letter stands twice");
        drives.push_back({l, NormalHostPath(root)});
    }
    return TDriveMap(std::move(drives));
}

const TDriveMapping* TDriveMap::Find(char letter) const {
    // Either letter case finds the drive.
    const char l = static_cast<char>(letter & ~0x20);
    for (const auto& d : FDrives)
        if (d.Letter == l)
            return &d;
    return nullptr;
}

std::optional<std::string> TDriveMap::WindowsPathFor(std::string_view hostPath) const {
    const TDriveMapping* best = nullptr;
    // The longest root wins: with C at "/srv" and D at "/srv/d", "/srv/d/x" becomes "D:\x".
    for (const auto& d : FDrives)
        if (HoldsHostPath(d.HostRoot, hostPath) &&
            (best == nullptr || d.HostRoot.size() > best->HostRoot.size()))
            best = &d;
    if (best == nullptr)
        return std::nullopt;
    // Cuts off the root and then the separating slash: root "/srv/c" and path "/srv/c/a/b" leave
    // "a/b", giving "C:\a\b"; the root itself gives "C:\".
    std::string rest(hostPath.substr(best->HostRoot == "/" ? 1 : best->HostRoot.size()));
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return std::string(1, best->Letter) + ":\\" + WindowsNameFromHost(rest);
}

namespace {

struct TDriveState {
    unsigned Generation = 0; // of the settings it was built from
    std::shared_ptr<const TDriveMap> Map;
    char CurrentDrive = 'C';
    std::map<char, std::string> Folders; // drive letter (upper) -> its current directory
};

std::mutex gStateMutex;
std::unique_ptr<TDriveState> gState;

std::shared_ptr<const TDriveMap> BuildMap() {
    // A parse error propagates before gState is replaced, so the earlier state stays and the next
    // call tries again.
    TDriveMap parsed = TDriveMap::Parse(Setting("Drives"));
    std::vector<TDriveMapping> drives = parsed.Drives();
    for (auto& d : drives)
        d.HostRoot = ResolvedRoot(d.HostRoot);
    return std::make_shared<const TDriveMap>(std::move(drives));
}

// The host's current directory as the starting point; a process whose directory lies on no
// drive starts at the root of the first drive.
void StartFromHostDirectory(TDriveState& state) {
    char buffer[PATH_MAX];
    std::optional<std::string> windows;
    if (::getcwd(buffer, sizeof buffer) != nullptr)
        windows = state.Map->WindowsPathFor(NormalHostPath(buffer));
    if (!windows && !state.Map->Drives().empty())
        windows = std::string(1, state.Map->Drives().front().Letter) + ":\\";
    // With no drives at all, the state keeps 'C' and no folder, so CurrentDirectoryPath gives
    // "C:\".
    if (!windows)
        return;
    state.CurrentDrive = (*windows)[0];
    state.Folders[state.CurrentDrive] = *windows;
}

// Built again after the settings were reloaded.
TDriveState& StateLocked() {
    const unsigned generation = SettingsGeneration();
    // A new generation also drops every recorded current directory.
    if (!gState || gState->Generation != generation) {
        auto state = std::make_unique<TDriveState>();
        state->Generation = generation;
        state->Map = BuildMap();
        StartFromHostDirectory(*state);
        gState = std::move(state);
    }
    return *gState;
}

std::string FolderOfLocked(TDriveState& state, char letter) {
    const char l = static_cast<char>(letter & ~0x20);
    const auto it = state.Folders.find(l);
    // A drive never recorded reports its root.
    return it != state.Folders.end() ? it->second : std::string(1, l) + ":\\";
}

} // namespace

std::shared_ptr<const TDriveMap> CurrentDriveMap() {
    std::lock_guard lock(gStateMutex);
    // The shared_ptr keeps this map alive for the caller even after a reload replaces the state.
    return StateLocked().Map;
}

std::string CurrentDirectoryOfDrive(char letter) {
    std::lock_guard lock(gStateMutex);
    return FolderOfLocked(StateLocked(), letter);
}

std::string CurrentDirectoryPath() {
    std::lock_guard lock(gStateMutex);
    auto& state = StateLocked();
    return FolderOfLocked(state, state.CurrentDrive);
}

char CurrentDriveLetter() {
    std::lock_guard lock(gStateMutex);
    return StateLocked().CurrentDrive;
}

void RecordCurrentDirectory(const std::string& folder) {
    std::lock_guard lock(gStateMutex);
    auto& state = StateLocked();
    std::string value = folder;
    // A trailing backslash is dropped except on a root of three characters: "D:\work\" becomes
    // "D:\work", while "D:\" stays as it is.
    if (value.size() > 3 && value.back() == '\\')
        value.pop_back();
    // The first character is taken as the drive letter and upper-cased, so the folder is expected
    // to start with one, as in "d:\work".
    const char l = static_cast<char>(value[0] & ~0x20);
    state.CurrentDrive = l;
    state.Folders[l] = value;
}

} // namespace platform
