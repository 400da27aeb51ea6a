#include "installer/uPackageFolder.h"

#include "platform/Convert.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PinnedFolder.h"
#include "platform/Processes.h"
#include "platform/ReplacingFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

constexpr char ClientProgramName[] = "veltrixcli.exe";
constexpr char ClientMarker[] = "EXEUPD";
constexpr char RunsMarker[] = "RES";

// Closes a file search on every path out of it.
class TFileSearch {
public:
    explicit TFileSearch(const std::string& pattern)
        : FFound(platform::FindFirst(pattern, platform::faAnyFile, FRec) == 0), FOpen(FFound) {}
    ~TFileSearch() {
        if (FOpen)
            platform::FindClose(FRec);
    }
    TFileSearch(const TFileSearch&) = delete;
    TFileSearch& operator=(const TFileSearch&) = delete;

    bool Found() const { return FFound; }
    const platform::TSearchRec& Rec() const { return FRec; }
    void Next() { FFound = platform::FindNext(FRec) == 0; }

private:
    platform::TSearchRec FRec;
    bool FFound;
    bool FOpen;
};

// A replacement's temporary file that nothing writes any more: this user's, and open nowhere.
bool IsStaleTemporary(const std::string& path) {
    platform::TPinnedEntry entry;
    struct stat info {};
    return entry.Open(path) && entry.Status(info) && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid() &&
           !platform::IsHostFileInUseByAnotherProcess(entry.HeldPath());
}

} // namespace

std::string ClientProgramPath(const std::string& packageDir) {
    return platform::ReplaceAll(packageDir, "vnp\\", "", true) + ClientProgramName;
}

std::string NotesPagePath(const std::string& clientExe) {
    return platform::ReplaceAll(clientExe, ClientProgramName, "veltrixmanual\\update.html", true);
}

std::string ReplacementTarget(const std::string& fileName) {
    return platform::ReplaceAll(fileName, ".new", "", true);
}

bool CarriesClient(const std::string& packageName) {
    return packageName.find(ClientMarker) != std::string::npos;
}

int UpdateRunsAllowed(const std::string& packageName) {
    const auto marker = packageName.find(RunsMarker);
    if (marker == std::string::npos)
        return 1;
    return platform::StrToInt(packageName.substr(marker + 3, 1));
}

std::vector<std::string> FindFileNames(const std::string& pattern) {
    std::vector<std::string> names;
    const std::string folder = platform::ExtractFilePath(pattern);
    // Folders are no packages, and neither is a link to a folder, which the search reports apart.
    // Nor is a named pipe, a socket or a device: the client handed one would wait on it, and the
    // run with it, for good.
    for (TFileSearch search(pattern); search.Found(); search.Next())
        if ((search.Rec().Attr & (platform::faDirectory | platform::faReparsePoint)) == 0 &&
            platform::FileExists(folder + search.Rec().Name))
            names.push_back(search.Rec().Name);
    return names;
}

std::vector<std::string> SortedFileNames(const std::string& pattern) {
    auto names = FindFileNames(pattern);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::CompareTextLocale(a, b) < 0;
    });
    return names;
}

void DeleteMatchingFiles(const std::string& pattern) {
    const std::string folder = platform::ExtractFilePath(pattern);
    for (const auto& name : FindFileNames(pattern))
        platform::DeleteFile(folder + name);
}

void RemoveStaleClientTemporaries(const std::string& clientExe) {
    const std::string folder = platform::ExtractFilePath(clientExe);
    for (const auto& name : FindFileNames(folder + "*"))
        if (platform::IsReplacementTemporaryName(name) && IsStaleTemporary(folder + name))
            platform::DeleteFile(folder + name);
}

} // namespace installer
