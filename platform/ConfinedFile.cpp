/*
 * The constructor maps the folder and the target to host paths, then walks the folder parts below
 * the folder to hold a descriptor of the target's own folder. It checks what stands in the
 * target's place and creates an exclusive temporary file beside it. Write and Skip append to that
 * temporary file and track the logical length in FSize. Commit truncates the file to that length,
 * applies the replaced file's mode, closes it and renames it over the target, relative to the held
 * folder. Release, run by the destructor and by a failed constructor, closes the descriptors and
 * unlinks any temporary file that was not renamed.
 */
#include "platform/ConfinedFile.h"

#include "platform/HostFiles.h"
#include "platform/NoFollowWalk.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/Streams.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The path below the folder as the host names it: the letter case Windows would find.
std::string HostRelativeName(const std::string& hostFolder, const std::string& hostTarget) {
    std::string prefix = hostFolder;
    // Trailing slashes are dropped, but "/" is kept. For example, "/srv/c/" and "/srv/c/a/b.txt"
    // give "a/b.txt", while a target outside the folder gives an empty result.
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    prefix += '/';
    if (hostTarget.compare(0, prefix.size(), prefix) != 0)
        return {};
    return hostTarget.substr(prefix.size());
}

std::string TemporaryName() {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The engine is seeded once per thread. A name that clashes is caught by O_EXCL and simply
    // retried.
    thread_local std::mt19937 random{std::random_device{}()};
    std::string name(ReplacementTemporaryPrefix);
    for (size_t k = 0; k < ReplacementTemporaryLetters; ++k)
        name += Letters[random() % (sizeof Letters - 1)];
    return name;
}

} // namespace

bool HasRoomFor(int fd, int64_t size) {
    struct statvfs drive {};
    if (::fstatvfs(fd, &drive) != 0)
        return true; // nothing known: the writes themselves will tell
    // f_bavail counts the blocks left to unprivileged users, in units of f_frsize.
    const auto room = static_cast<unsigned long long>(drive.f_bavail) * drive.f_frsize;
    // A size of zero or less always fits.
    return size <= 0 || static_cast<unsigned long long>(size) <= room;
}

TConfinedFile::TConfinedFile(const std::string& folder, const std::string& relativeName)
    : FTarget(folder + relativeName) {
    try {
        Prepare(folder);
    } catch (...) {
        // A throwing constructor gets no destructor call, so anything Prepare opened or created is
        // released here.
        Release();
        throw;
    }
}

void TConfinedFile::Prepare(const std::string& folder) {
    std::string hostFolder;
    std::string hostTarget;
    try {
        hostFolder = HostPathForFile(folder);
        hostTarget = HostPathForFile(FTarget);
    } catch (const Exception&) {
        // Any host-path failure is reported as EFCreateError naming the Windows target.
        FailCreate();
    }
    const std::string relative = HostRelativeName(hostFolder, hostTarget);
    if (relative.empty())
        FailCreate();
    OpenFolder(hostFolder, relative);

    struct stat existing {};
    // With AT_SYMLINK_NOFOLLOW a link in the target's place is seen as a link and handled as a new
    // file; the rename later replaces the link itself.
    if (::fstatat(FFolder, FName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            // Folders, devices and files without the owner-write bit are refused.
            if (!S_ISREG(existing.st_mode) || (existing.st_mode & S_IWUSR) == 0)
                FailCreate();
            // Writing over a running program fails with ETXTBSY; a rename would not.
            THostFd probe(
                ::openat(FFolder, FName.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
            // Only ETXTBSY refuses here; other failures of the probe open do not stop the
            // preparation.
            if (!probe.IsOpen() && errno == ETXTBSY)
                FailCreate();
            FReplaces = true;
            // Keeps the permission bits together with the setuid, setgid and sticky bits.
            FMode = existing.st_mode & 07777;
        }
    }
    // A new file (or one in a link's place) is created with the mode a plain creation gets; a
    // replacement stays private until it takes the replaced file's mode.
    for (int attempt = 0; attempt < 100 && !(FFile >= 0); ++attempt) {
        FTemporary = TemporaryName();
        FFile =
            ::openat(FFolder, FTemporary.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FReplaces ? 0600 : 0666);
        if (!(FFile >= 0) && errno != EEXIST)
            break;
    }
    if (!(FFile >= 0)) {
        // The last name tried may belong to another file, so it is cleared to keep Release from
        // unlinking it.
        FTemporary.clear();
        FailCreate();
    }
}

// Opens each folder part in turn, never through a link.
void TConfinedFile::OpenFolder(const std::string& hostFolder, std::string_view relativeName) {
    TNoFollowWalk walk(hostFolder, TFolderHold::Readable);
    if (!walk.IsOpen())
        FailCreate();
    // Every part before the last slash is a folder, and the text after the last slash is the file
    // name. For example, "a/./b/x.txt" enters "a" and "b" and leaves "x.txt"; empty parts and "."
    // are skipped.
    for (;;) {
        const size_t slash = relativeName.find('/');
        if (slash == std::string_view::npos)
            break;
        const std::string part(relativeName.substr(0, slash));
        relativeName.remove_prefix(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (!walk.Enter(part)) {
            // A link gets its own error type, so callers can tell it apart from a missing folder.
            if (walk.Refusal() == TLevelRefusal::Link)
                throw ELinkInPathError(FileCreateErrorText(FTarget));
            FailCreate();
        }
    }
    // The descriptor is taken over from the walk so that it outlives it.
    FFolder = walk.Release();
    FName = std::string(relativeName);
    if (FName.empty() || FName == "." || FName == "..")
        FailCreate();
}

TConfinedFile::~TConfinedFile() {
    Release();
}

void TConfinedFile::Release() {
    if (FFile >= 0)
        ::close(FFile);
    if (!FTemporary.empty())
        ::unlinkat(FFolder, FTemporary.c_str(), 0);
    if (FFolder >= 0)
        ::close(FFolder);
    // Resetting the fields makes a later call harmless; after Commit, only the folder is still
    // open.
    FFile = FFolder = -1;
    FTemporary.clear();
}

void TConfinedFile::FailCreate() const {
    throw EFCreateError(FileCreateErrorText(FTarget));
}

bool TConfinedFile::HasRoomFor(int64_t size) const {
    return platform::HasRoomFor(FFolder, size);
}

void TConfinedFile::Write(std::string_view bytes) {
    if (!WriteAll(FFile, bytes))
        throw EWriteError(WriteErrorText(FTarget, errno));
    // FSize is the logical length, holes included; Commit truncates the file to it.
    FSize += static_cast<int64_t>(bytes.size());
}

void TConfinedFile::Skip(int64_t length) {
    if (length <= 0)
        return;
    // Seeking past the end leaves a hole. A hole at the very end would leave no bytes behind
    // without the ftruncate in Commit.
    if (::lseek(FFile, length, SEEK_CUR) < 0)
        throw EWriteError(WriteErrorText(FTarget, errno));
    FSize += length;
}

void TConfinedFile::Commit() {
    // A trailing hole is kept by the file's length: nothing was written there.
    const bool written =
        ::ftruncate(FFile, FSize) == 0 && (!FReplaces || ::fchmod(FFile, FMode) == 0);
    // The errno of the failing ftruncate or fchmod is saved because close may overwrite it.
    const int error = written ? 0 : errno;
    // std::exchange marks the descriptor as closed before any throw, so Release never closes it
    // twice and still unlinks the temporary file.
    if (::close(std::exchange(FFile, -1)) != 0 || !written)
        throw EWriteError(WriteErrorText(FTarget, written ? errno : error));
    // The rename happens inside the held folder, so both names lie in the folder reached without
    // links. On failure, the temporary file is left for Release to unlink.
    if (::renameat(FFolder, FTemporary.c_str(), FFolder, FName.c_str()) != 0)
        FailCreate();
    FTemporary.clear();
}

} // namespace platform
