#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

struct TFindEntry {
    std::string Name;     // CP1250
    std::string HostName; // as the host folder holds it
    unsigned char Type;   // d_type
    std::string SortKey;  // the upper-cased name, see ListsBefore
    unsigned char Rank;   // "." 0, ".." 1, every other name 2
};

struct TDirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

struct TFindState {
    std::unique_ptr<DIR, TDirCloser> Dir;
    unsigned Exclude = 0;
    std::vector<TFindEntry> Entries;
    size_t Next = 0;
};

// What the status of one search entry adds to its listing, read once, on first demand.
class TEntryStatus {
public:
    TEntryStatus(std::shared_ptr<TFindState> state, std::string hostName, unsigned listed)
        : FState(std::move(state)), FHostName(std::move(hostName)), FAttributes(listed) {}

    unsigned Attributes() {
        Load();
        return FAttributes;
    }
    int64_t Size() {
        Load();
        return FSize;
    }

private:
    // An entry that has vanished keeps what the listing said.
    void Load() {
        if (std::exchange(FLoaded, true))
            return;
        struct stat info {};
        if (::fstatat(::dirfd(FState->Dir.get()), FHostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
            0)
            return;
        if ((info.st_mode & S_IWUSR) == 0)
            FAttributes |= faReadOnly;
        if (S_ISREG(info.st_mode))
            FSize = static_cast<int64_t>(info.st_size);
    }

    std::shared_ptr<TFindState> FState; // keeps the folder open for the status
    std::string FHostName;
    unsigned FAttributes;
    int64_t FSize = 0;
    bool FLoaded = false;
};

TFindAttr::operator unsigned() const {
    return FStatus ? FStatus->Attributes() : FValue;
}

unsigned TFindAttr::operator&(unsigned mask) const {
    return FStatus && (mask & faReadOnly) != 0 ? FStatus->Attributes() & mask : FValue & mask;
}

TFindSize::operator int64_t() const {
    return FStatus ? FStatus->Size() : FValue;
}

// Hands a record its attributes and size: known now, or read from the status on demand.
struct TFindAccess {
    static void Known(TSearchRec& rec, unsigned attr, int64_t size) {
        rec.Attr.FStatus.reset();
        rec.Attr.FValue = attr;
        rec.Size.FStatus.reset();
        rec.Size.FValue = size;
    }
    static void OnDemand(TSearchRec& rec, unsigned listed, std::shared_ptr<TEntryStatus> status) {
        rec.Attr.FStatus = status;
        rec.Attr.FValue = listed;
        rec.Size.FStatus = std::move(status);
        rec.Size.FValue = 0;
    }
};

namespace {

constexpr unsigned kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;

bool SameLetter(char a, char b) {
    return a == b ||
           FoldLower(static_cast<unsigned char>(a)) == FoldLower(static_cast<unsigned char>(b));
}

bool HasWildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string::npos;
}

// NTFS lists a folder by upper-cased names, "." and ".." first; of two names that upper-case
// alike, the lower in byte order first. The key is made once per name, not in every comparison.
void MakeSortKey(TFindEntry& entry) {
    entry.Rank = entry.Name == "." ? 0 : entry.Name == ".." ? 1 : 2;
    entry.SortKey.resize(entry.Name.size());
    for (size_t i = 0; i < entry.Name.size(); ++i)
        entry.SortKey[i] = static_cast<char>(FoldUpper(static_cast<unsigned char>(entry.Name[i])));
}

bool ListsBefore(const TFindEntry& a, const TFindEntry& b) {
    if (a.Rank != b.Rank)
        return a.Rank < b.Rank;
    if (const int order = a.SortKey.compare(b.SortKey); order != 0)
        return order < 0;
    return a.Name < b.Name;
}

int OpenListing(const std::string& folder, TFindState& state) {
    THostFile host;
    if (!TryLocateHostFile(folder.empty() ? GetCurrentDirectory() : folder, host))
        return ERROR_PATH_NOT_FOUND;
    const int fd = ::open(host.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    state.Dir.reset(::fdopendir(fd));
    if (!state.Dir) {
        ::close(fd);
        return ERROR_PATH_NOT_FOUND;
    }
    return 0;
}

void ReadListing(TFindState& state, const std::string& mask, bool driveRoot) {
    const bool all = mask == "*" || mask == "*.*";
    while (const dirent* entry = ::readdir(state.Dir.get())) {
        const std::string_view host(entry->d_name);
        if (driveRoot && (host == "." || host == ".."))
            continue;
        std::string name = WindowsNameFromHost(host);
        if (all || MatchesMask(name, mask)) {
            state.Entries.push_back({std::move(name), std::string(host), entry->d_type, {}, 0});
            MakeSortKey(state.Entries.back());
        }
    }
    std::sort(state.Entries.begin(), state.Entries.end(), ListsBefore);
}

// Fills `rec` from one entry; false when the filter leaves it out. A plain file or folder is
// told by the listing; links, and entries of file systems that do not tell their type, need
// their status at once (and are left out when they have vanished).
bool Describe(const std::shared_ptr<TFindState>& handle, TFindEntry& entry, TSearchRec& rec) {
    TFindState& state = *handle;
    const bool hidden = IsHiddenName(entry.Name);
    if ((state.Exclude & faHidden) != 0 && hidden)
        return false;
    if (entry.Type == DT_DIR || entry.Type == DT_REG) {
        const unsigned listed =
            (entry.Type == DT_DIR ? faDirectory : faArchive) | (hidden ? faHidden : 0u);
        if ((listed & state.Exclude) != 0)
            return false;
        TFindAccess::OnDemand(
            rec, listed, std::make_shared<TEntryStatus>(handle, std::move(entry.HostName), listed));
        rec.Name = std::move(entry.Name);
        return true;
    }
    const int dir = ::dirfd(state.Dir.get());
    struct stat info {};
    if (::fstatat(dir, entry.HostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    bool linkToFolder = false;
    struct stat target {};
    if (S_ISLNK(info.st_mode) && ::fstatat(dir, entry.HostName.c_str(), &target, 0) == 0) {
        linkToFolder = S_ISDIR(target.st_mode);
        info = target;
    }
    const unsigned attr = AttributesOf(entry.Name, info, linkToFolder);
    if ((attr & state.Exclude) != 0)
        return false;
    rec.Name = std::move(entry.Name);
    TFindAccess::Known(rec, attr, S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0);
    return true;
}

} // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
    if (mask == "*" || mask == "*.*")
        return true;
    size_t n = 0, m = 0, starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || SameLetter(name[n], mask[m]))) {
            ++n;
            ++m;
        } else if (starMask != std::string::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    if (m == mask.size())
        return true;
    // As in Windows, a final ".*" also matches a name that has no extension.
    return mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
           name.find('.') == std::string::npos &&
           MatchesMask(name, mask.substr(0, mask.size() - 2));
}

int FindFirst(const std::string& pattern, unsigned attr, TSearchRec& rec) {
    FindClose(rec);
    const std::string folder = ExtractFilePath(pattern);
    const std::string mask = ExtractFileName(pattern);
    if (HasWildcards(folder) || pattern.find('\0') != std::string::npos)
        return ERROR_INVALID_NAME;
    if (mask.empty())
        return ERROR_FILE_NOT_FOUND;
    auto state = std::make_shared<TFindState>();
    if (const int error = OpenListing(folder, *state); error != 0)
        return error;
    state->Exclude = ~attr & kSpecial;
    const std::string expanded = ExpandFileName(folder.empty() ? GetCurrentDirectory() : folder);
    ReadListing(*state, mask, IsDriveRoot(IncludeTrailingPathDelimiter(expanded)));
    if (state->Entries.empty())
        return ERROR_FILE_NOT_FOUND;
    rec.FindHandle = std::move(state);
    return FindNext(rec);
}

int FindNext(TSearchRec& rec) {
    TFindState* state = rec.FindHandle.get();
    if (state == nullptr)
        return ERROR_INVALID_HANDLE;
    const auto handle = rec.FindHandle; // Describe may hand it to the record's status
    while (state->Next < state->Entries.size())
        if (Describe(handle, state->Entries[state->Next++], rec))
            return 0;
    return ERROR_NO_MORE_FILES;
}

void FindClose(TSearchRec& rec) {
    rec.FindHandle.reset();
}

} // namespace platform
