#include "platform/Files.h"

#include "platform/DriveMap.h"
#include "platform/Exceptions.h"
#include "platform/HostFiles.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr unsigned kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;

bool Locate(const std::string& path, THostFile& file) {
    try {
        file = LocateHostFile(path);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool IsHiddenName(std::string_view name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

unsigned AttributesOf(std::string_view name, const struct stat& info, bool linkToFolder) {
    unsigned attr = linkToFolder ? faReparsePoint : S_ISDIR(info.st_mode) ? faDirectory : faArchive;
    if ((info.st_mode & S_IWUSR) == 0)
        attr |= faReadOnly;
    if (IsHiddenName(name))
        attr |= faHidden;
    return attr;
}

// The entry's own status, or that of the file a link leads to.
bool StatFollowing(const THostFile& file, struct stat& info) {
    if (!S_ISLNK(file.Info.st_mode)) {
        info = file.Info;
        return true;
    }
    return ::stat(file.Path.c_str(), &info) == 0;
}

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

bool CopyBytes(int from, int to) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break; // no in-kernel copy between these files: copy through a buffer
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(n))))
            return false;
    }
}

bool CopyHostFile(const std::string& from, const std::string& to) {
    TFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (source.Get() < 0 || ::fstat(source.Get(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    // The source may be read while others read it, not while someone holds it exclusively.
    if (::flock(source.Get(), LOCK_SH | LOCK_NB) != 0)
        return false;
    return ReplaceHostFile(to, info.st_mode & 07777, [&](int fd) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        return CopyBytes(source.Get(), fd) && ::futimens(fd, times) == 0;
    });
}

// The host path of a target named as written in its (located) folder: the name a new file or
// a change of letter case gets.
bool LiteralTarget(const std::string& path, std::string& host) {
    THostFile folder;
    const std::string expanded = ExpandFileName(path);
    if (!Locate(ExtractFilePath(expanded), folder))
        return false;
    host = folder.Path + (folder.Path == "/" ? "" : "/") +
           HostNameFromWindows(ExtractFileName(expanded));
    return true;
}

bool SameHostFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string GetCurrentDirectory() {
    return CurrentDirectoryPath();
}

bool SetCurrentDirectory(const std::string& path) {
    if (path.empty())
        return false;
    THostFile folder;
    struct stat info {};
    if (!Locate(path, folder) || !folder.Exists || ::stat(folder.Path.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || ::chdir(folder.Path.c_str()) != 0)
        return false;
    RecordCurrentDirectory(ExpandFileName(path));
    return true;
}

bool CreateDirectory(const std::string& path) {
    THostFile folder;
    return Locate(path, folder) && !folder.Exists && ::mkdir(folder.Path.c_str(), 0777) == 0;
}

bool RemoveDirectory(const std::string& path) {
    THostFile folder;
    return Locate(path, folder) && folder.Exists && S_ISDIR(folder.Info.st_mode) &&
           ::rmdir(folder.Path.c_str()) == 0;
}

bool FileExists(const std::string& path) {
    THostFile file;
    struct stat info {};
    return Locate(path, file) && file.Exists && StatFollowing(file, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    THostFile file;
    struct stat info {};
    return Locate(path, file) && file.Exists && StatFollowing(file, info) && S_ISDIR(info.st_mode);
}

unsigned GetFileAttributes(const std::string& path) {
    THostFile file;
    if (!Locate(path, file) || !file.Exists)
        return faInvalid;
    struct stat info {};
    const bool link = S_ISLNK(file.Info.st_mode);
    if (!StatFollowing(file, info))
        info = file.Info; // a link that leads nowhere is a file of its own
    const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(ExpandFileName(path)));
    unsigned attr = AttributesOf(name, info, false);
    if (link && S_ISDIR(info.st_mode))
        attr |= faReparsePoint;
    return attr;
}

bool SetFileAttributes(const std::string& path, unsigned attributes) {
    THostFile file;
    struct stat info {};
    if (!Locate(path, file) || !file.Exists || !StatFollowing(file, info))
        return false;
    const mode_t mode =
        (attributes & faReadOnly) != 0 ? info.st_mode & ~mode_t(0222) : info.st_mode | S_IWUSR;
    return ::chmod(file.Path.c_str(), mode & 07777) == 0;
}

bool DeleteFile(const std::string& path) {
    THostFile file;
    if (!Locate(path, file) || !file.Exists || S_ISDIR(file.Info.st_mode))
        return false;
    if (S_ISREG(file.Info.st_mode) &&
        ((file.Info.st_mode & S_IWUSR) == 0 || IsHostFileInUse(file.Path)))
        return false;
    return ::unlink(file.Path.c_str()) == 0;
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    THostFile source, target;
    if (!Locate(from, source) || !source.Exists || !Locate(to, target))
        return false;
    if (target.Exists) {
        struct stat info {};
        if (failIfExists || !StatFollowing(target, info) || S_ISDIR(info.st_mode) ||
            (info.st_mode & S_IWUSR) == 0 || IsHostFileInUse(target.Path))
            return false;
    }
    return CopyHostFile(source.Path, target.Path);
}

bool MoveFile(const std::string& from, const std::string& to) {
    THostFile source, target;
    std::string literal;
    if (!Locate(from, source) || !source.Exists || !Locate(to, target) ||
        !LiteralTarget(to, literal))
        return false;
    if (target.Exists && !SameHostFile(source.Info, target.Info))
        return false;
    if (S_ISREG(source.Info.st_mode) && IsHostFileInUse(source.Path))
        return false;
    if (literal == source.Path)
        return true;
    if (::renameat2(AT_FDCWD, source.Path.c_str(), AT_FDCWD, literal.c_str(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) { // a file system without no-replace renames
        struct stat info {};
        return (target.Exists || ::lstat(literal.c_str(), &info) != 0) &&
               ::rename(source.Path.c_str(), literal.c_str()) == 0;
    }
    if (errno != EXDEV || !S_ISREG(source.Info.st_mode))
        return false;
    return CopyHostFile(source.Path, literal) && ::unlink(source.Path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return MoveFile(from, to);
}

// ---- The file search ------------------------------------------------------------------------

struct TFindEntry {
    std::string Name;     // CP1250
    std::string HostName; // as the host folder holds it
    unsigned char Type;   // d_type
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

namespace {

bool SameLetter(char a, char b) {
    return a == b || FoldLower(static_cast<unsigned char>(a)) == FoldLower(static_cast<unsigned char>(b));
}

bool HasWildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string::npos;
}

// NTFS lists a folder by upper-cased names; "." and ".." come first.
bool ListsBefore(const TFindEntry& a, const TFindEntry& b) {
    const bool dotsA = a.Name == "." || a.Name == "..";
    const bool dotsB = b.Name == "." || b.Name == "..";
    if (dotsA || dotsB)
        return dotsA && (!dotsB || a.Name.size() < b.Name.size());
    const size_t n = std::min(a.Name.size(), b.Name.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldUpper(static_cast<unsigned char>(a.Name[i]));
        const unsigned char cb = FoldUpper(static_cast<unsigned char>(b.Name[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.Name.size() != b.Name.size() ? a.Name.size() < b.Name.size() : a.Name < b.Name;
}

int OpenListing(const std::string& folder, TFindState& state) {
    THostFile host;
    if (!Locate(folder.empty() ? GetCurrentDirectory() : folder, host))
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
        if (all || MatchesMask(name, mask))
            state.Entries.push_back({std::move(name), std::string(host), entry->d_type});
    }
    std::sort(state.Entries.begin(), state.Entries.end(), ListsBefore);
}

// Fills `rec` from one entry; false when the entry is filtered out or has vanished.
bool Describe(TFindState& state, TFindEntry& entry, TSearchRec& rec) {
    if ((state.Exclude & faHidden) != 0 && IsHiddenName(entry.Name))
        return false;
    if ((state.Exclude & faDirectory) != 0 && entry.Type == DT_DIR)
        return false;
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
    rec.Attr = attr;
    rec.Size = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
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
        } else if (m < mask.size() &&
                   (mask[m] == '?' || SameLetter(name[n], mask[m]))) {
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
    while (state->Next < state->Entries.size())
        if (Describe(*state, state->Entries[state->Next++], rec))
            return 0;
    return ERROR_NO_MORE_FILES;
}

void FindClose(TSearchRec& rec) {
    rec.FindHandle.reset();
}

} // namespace platform
