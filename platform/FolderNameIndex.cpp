#include "platform/FolderNameIndex.h"

#include "platform/HostNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct TDirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The CP1250 name with every letter lower-cased: two names are the same file name exactly when
// their keys are equal.
std::string FoldedKey(std::string_view cpName) {
    std::string key(cpName);
    for (char& c : key)
        c = static_cast<char>(FoldLower(static_cast<unsigned char>(c)));
    return key;
}

std::string FoldedHostKey(std::string_view hostName) {
    return FoldedKey(WindowsNameFromHost(hostName));
}

bool IsDotName(std::string_view name) {
    return name == "." || name == "..";
}

// Reads the folder and calls `each` with every host name but "." and ".."; false when the
// folder cannot be read.
template <class F> bool ReadFolder(const std::string& hostFolder, F&& each) {
    std::unique_ptr<DIR, TDirCloser> dir(::opendir(hostFolder.c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get()))
        if (!IsDotName(entry->d_name))
            each(std::string_view(entry->d_name));
    return true;
}

std::string ScanForName(const std::string& hostFolder, const std::string& cpName) {
    std::string best;
    ReadFolder(hostFolder, [&](std::string_view name) {
        if (SameFileName(WindowsNameFromHost(name), cpName) && (best.empty() || name < best))
            best = name;
    });
    return best;
}

// File systems on which every change passes through this kernel, so that its change notices
// are complete. Network file systems (a change made on another machine) are not among them.
bool NoticesAreComplete(const std::string& hostFolder) {
    struct statfs info {};
    if (::statfs(hostFolder.c_str(), &info) != 0)
        return false;
    switch (static_cast<uint64_t>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x01021994: // tmpfs
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0xF2F52010: // f2fs
    case 0x794C7630: // overlayfs
        return true;
    default:
        return false;
    }
}

// The index of one folder: folded key -> the host names that fold to it.
struct TFolderIndex {
    int Watch = -1;
    uint64_t LastUse = 0;
    std::unordered_map<std::string, std::vector<std::string>> Names;

    void Add(std::string_view hostName) {
        auto& names = Names[FoldedHostKey(hostName)];
        if (std::find(names.begin(), names.end(), hostName) == names.end())
            names.emplace_back(hostName);
    }
    void Remove(std::string_view hostName) {
        const auto found = Names.find(FoldedHostKey(hostName));
        if (found == Names.end())
            return;
        auto& names = found->second;
        names.erase(std::remove(names.begin(), names.end(), hostName), names.end());
        if (names.empty())
            Names.erase(found);
    }
    std::string Lowest(const std::string& cpName) const {
        const auto found = Names.find(FoldedKey(cpName));
        if (found == Names.end())
            return {};
        return *std::min_element(found->second.begin(), found->second.end());
    }
};

using TFolderKey = std::pair<dev_t, ino_t>;

class TFolderIndexes {
public:
    ~TFolderIndexes() {
        if (FNotify >= 0)
            ::close(FNotify);
    }

    std::string Find(const std::string& hostFolder, const std::string& cpName) {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (!Ready())
            return ScanForName(hostFolder, cpName);
        // Every change noticed so far goes into the indexes before the folder is looked at, so
        // a folder removed and its inode given to a new one is never taken for the old one.
        TakeNotices();
        struct stat info {};
        if (::stat(hostFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return {};
        const TFolderKey key{info.st_dev, info.st_ino};
        auto found = FIndexes.find(key);
        if (found == FIndexes.end()) {
            if (!NoticesAreComplete(hostFolder))
                return ScanForName(hostFolder, cpName);
            found = Build(hostFolder, key);
            if (found == FIndexes.end())
                return ScanForName(hostFolder, cpName);
        }
        found->second.LastUse = ++FUses;
        return found->second.Lowest(cpName);
    }

private:
    // Folders indexed at once; the least recently used one gives way to a new one.
    static constexpr size_t MaxFolders = 256;
    static constexpr uint32_t NoticedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

    // The notice queue of this process; a forked child starts one of its own, since it would
    // otherwise take notices from its parent's queue.
    bool Ready() {
        if (FOwner == ::getpid())
            return FNotify >= 0;
        if (FNotify >= 0)
            ::close(FNotify);
        FIndexes.clear();
        FFolderOfWatch.clear();
        FOwner = ::getpid();
        FNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return FNotify >= 0;
    }

    // The watch is placed before the folder is read: a change during the read is then both in
    // the listing and among the notices, and applying a notice again changes nothing.
    std::map<TFolderKey, TFolderIndex>::iterator Build(const std::string& hostFolder,
                                                       const TFolderKey& key) {
        if (FIndexes.size() >= MaxFolders)
            Drop(std::min_element(FIndexes.begin(), FIndexes.end(), [](auto& a, auto& b) {
                     return a.second.LastUse < b.second.LastUse;
                 })->first);
        const int watch = ::inotify_add_watch(FNotify, hostFolder.c_str(), NoticedChanges);
        if (watch < 0)
            return FIndexes.end();
        if (const auto other = FFolderOfWatch.find(watch); other != FFolderOfWatch.end())
            Drop(other->second); // the same folder, seen before under another inode key
        TFolderIndex index;
        index.Watch = watch;
        struct stat now {};
        const bool read = ReadFolder(hostFolder, [&](std::string_view name) { index.Add(name); });
        // The watch must be on the folder that was read and stat'ed, not on one put in its place.
        if (!read || ::stat(hostFolder.c_str(), &now) != 0 || now.st_dev != key.first ||
            now.st_ino != key.second) {
            ::inotify_rm_watch(FNotify, watch);
            return FIndexes.end();
        }
        FFolderOfWatch[watch] = key;
        return FIndexes.insert_or_assign(key, std::move(index)).first;
    }

    void Drop(const TFolderKey& key) {
        const auto found = FIndexes.find(key);
        if (found == FIndexes.end())
            return;
        ::inotify_rm_watch(FNotify, found->second.Watch);
        FFolderOfWatch.erase(found->second.Watch);
        FIndexes.erase(found);
    }

    void DropAll() {
        while (!FIndexes.empty())
            Drop(FIndexes.begin()->first);
    }

    void TakeNotices() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(FNotify, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // EAGAIN: nothing waits
            for (ssize_t at = 0; at < n;) {
                const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
                Apply(*notice);
                at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
            }
        }
    }

    void Apply(const inotify_event& notice) {
        if ((notice.mask & IN_Q_OVERFLOW) != 0) {
            DropAll(); // notices were lost: no index can be trusted
            return;
        }
        const auto folder = FFolderOfWatch.find(notice.wd);
        if (folder == FFolderOfWatch.end())
            return;
        const TFolderKey key = folder->second;
        if ((notice.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
            Drop(key);
            return;
        }
        TFolderIndex& index = FIndexes.at(key);
        const std::string_view name(notice.len > 0 ? notice.name : "");
        if (name.empty())
            return;
        if ((notice.mask & (IN_CREATE | IN_MOVED_TO)) != 0)
            index.Add(name);
        else if ((notice.mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
            index.Remove(name);
    }

    std::mutex FMutex;
    pid_t FOwner = 0;
    int FNotify = -1;
    uint64_t FUses = 0;
    std::map<TFolderKey, TFolderIndex> FIndexes;
    std::unordered_map<int, TFolderKey> FFolderOfWatch;
};

TFolderIndexes& Indexes() {
    // Never destroyed: lookups may still come from other objects' destructors at exit.
    static auto* indexes = new TFolderIndexes;
    return *indexes;
}

} // namespace

std::string FindNameIgnoringCase(const std::string& hostFolder, const std::string& cpName) {
    return Indexes().Find(hostFolder, cpName);
}

} // namespace platform
