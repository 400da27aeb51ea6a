/*
 * Lets one copy of a program hold a named block, a file in the session's runtime folder, while
 * other copies find it and map it. Create opens or makes the file and tries an
 * open-file-description write lock on it. The winner fills the block with zeros and records the
 * name in the process-wide Held set. A loser gets a writable handle with AlreadyExists set. Open
 * succeeds only while a holder lives, in this process or another. MapView maps the file, and
 * TMappedView unmaps it when destroyed or moved over; the same file also serves folder locks and
 * posted-message observation.
 */
#include "platform/SingleInstance.h"

#include "platform/HostFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Guards Held(), which Create, Close and Open (through IsHeldHere) may reach from any thread.
std::mutex gHeldMutex;

// The blocks this process holds.
std::set<std::string>& Held() {
    static std::set<std::string> held;
    return held;
}

// lstat does not follow a link, so a symlink to a private folder is refused; mode 0700 passes,
// 0750 fails, and so does a folder owned by another user.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The block's file: the name with path separators made harmless, in the runtime folder.
std::string BlockPath(const std::string& name) {
    const std::string folder = SessionRuntimeFolder();
    if (folder.empty())
        return {};
    // Example: "a/b\c" becomes "a_b_c.mapping" in the runtime folder.
    std::string file;
    for (const char c : name)
        file += c == '/' || c == '\\' || c == '\0' ? '_' : c;
    return folder + "/" + file + ".mapping";
}

bool IsHeldHere(const std::string& name) {
    std::lock_guard lock(gHeldMutex);
    return Held().count(name) != 0;
}

// The block's file opened for mapping: a regular file of this user's, never a link.
int OpenBlockFile(const std::string& name, int flags) {
    const std::string path = BlockPath(name);
    if (path.empty())
        return -1;
    // O_NOFOLLOW makes the open fail when the file itself is a symlink; the owner check below
    // closes a file another user planted.
    const int fd = OpenHostFile(path, flags | O_NOFOLLOW, 0600);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The holder's lock is an open-file-description lock on the whole file: the kernel drops it with
// the last descriptor of the holder, and another opener can test for it without taking a lock of
// its own, so a copy that probes never makes a starting copy think the block is held.
struct flock WholeFile(short type) {
    // l_start and l_len stay zero, which locks from byte 0 to the end however far the file grows.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

bool TakeHoldersLock(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsHeldByAnother(int fd) {
    struct flock lock = WholeFile(F_RDLCK);
    // F_OFD_GETLK leaves l_type as F_UNLCK when no conflicting lock exists, so any other type
    // means a holder is alive.
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// A fresh block is all zeros, whatever a crashed holder left in the file.
bool FillWithZeros(int fd, size_t size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    // The file only grows; a longer leftover keeps its length, and only its first `size` bytes are
    // zeroed.
    if (static_cast<size_t>(info.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return false;
    const std::vector<char> zeros(size, 0);
    return ::pwrite(fd, zeros.data(), size, 0) == static_cast<ssize_t>(size);
}

std::atomic<TPostedMessageObserver> gObserver{nullptr};

} // namespace

std::string SessionRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    // mkdir fails quietly when the folder exists; IsPrivateFolder then decides, refusing for
    // example one another user made first.
    const std::string folder = "/tmp/veltrix-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::string();
}

TFileMapping::~TFileMapping() {
    Close();
}

void TFileMapping::Close() {
    if (FHandle < 0)
        return;
    ::close(std::exchange(FHandle, -1));
    // Only the owning object removes the name, so closing a handle from Open or from a losing
    // Create leaves the holder's entry.
    if (std::exchange(FOwner, false)) {
        std::lock_guard lock(gHeldMutex);
        Held().erase(FName);
    }
}

TFileMapping::TFileMapping(TFileMapping&& other) noexcept {
    *this = std::move(other);
}

TFileMapping& TFileMapping::operator=(TFileMapping&& other) noexcept {
    if (this != &other) {
        Close();
        FHandle = std::exchange(other.FHandle, -1);
        FAlreadyExists = other.FAlreadyExists;
        FWritable = other.FWritable;
        FOwner = std::exchange(other.FOwner, false);
        FName = std::move(other.FName);
    }
    return *this;
}

TFileMapping TFileMapping::Create(const std::string& name, size_t size) {
    TFileMapping mapping;
    const int fd = OpenBlockFile(name, O_RDWR | O_CREAT);
    if (fd < 0)
        return mapping;
    // EAGAIN or EACCES mean another description holds the lock; the handle is still returned,
    // writable, so the caller can map the holder's block.
    if (TakeHoldersLock(fd)) {
        if (!FillWithZeros(fd, size)) {
            ::close(fd);
            return mapping;
        }
        std::lock_guard lock(gHeldMutex);
        Held().insert(name);
        mapping.FOwner = true;
    } else if (errno == EAGAIN || errno == EACCES) {
        mapping.FAlreadyExists = true;
    } else {
        ::close(fd);
        return mapping;
    }
    mapping.FHandle = fd;
    mapping.FWritable = true;
    mapping.FName = name;
    return mapping;
}

TFileMapping TFileMapping::Open(const std::string& name, bool writable) {
    TFileMapping mapping;
    const int fd = OpenBlockFile(name, writable ? O_RDWR : O_RDONLY);
    if (fd < 0)
        return mapping;
    // A file left behind by a crashed copy has no lock, so it reads as no block at all.
    if (!IsHeldHere(name) && !IsHeldByAnother(fd)) {
        ::close(fd);
        return mapping;
    }
    mapping.FHandle = fd;
    mapping.FWritable = writable;
    mapping.FName = name;
    return mapping;
}

TMappedView TFileMapping::MapView(bool writable, size_t size) const {
    TMappedView view;
    struct stat info {};
    if (FHandle < 0 || (writable && !FWritable) || size == 0 || ::fstat(FHandle, &info) != 0)
        return view;
    void* data = MAP_FAILED;
    // A file at least `size` long is mapped shared, so writes reach every mapper.
    if (static_cast<size_t>(info.st_size) >= size) {
        data =
            ::mmap(nullptr, size, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, FHandle, 0);
    } else if (!writable) {
        // A creator that has not sized the file yet: what is there, then zeros.
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // The private copy takes what the file holds now and keeps zeros past it; it does not
        // follow later writes.
        if (data != MAP_FAILED && ::pread(FHandle, data, size, 0) < 0) {
            ::munmap(data, size);
            data = MAP_FAILED;
        }
    }
    if (data == MAP_FAILED)
        return view;
    view.FData = static_cast<uint8_t*>(data);
    view.FSize = size;
    view.FWritable = writable;
    return view;
}

TMappedView::~TMappedView() {
    Unmap();
}

void TMappedView::Unmap() {
    if (FData != nullptr)
        ::munmap(std::exchange(FData, nullptr), FSize);
    FSize = 0;
}

TMappedView::TMappedView(TMappedView&& other) noexcept {
    *this = std::move(other);
}

TMappedView& TMappedView::operator=(TMappedView&& other) noexcept {
    if (this != &other) {
        Unmap();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FWritable = other.FWritable;
    }
    return *this;
}

uint32_t TMappedView::ReadUInt32(size_t offset) const {
    // Example: with FSize 8, offset 5 needs bytes up to 9, past the end, so 0 comes back.
    if (FData == nullptr || offset + 4 > FSize)
        return 0;
    return static_cast<uint32_t>(FData[offset]) | static_cast<uint32_t>(FData[offset + 1]) << 8 |
           static_cast<uint32_t>(FData[offset + 2]) << 16 |
           static_cast<uint32_t>(FData[offset + 3]) << 24;
}

TFolderLock::~TFolderLock() {
    Release();
}

TFolderLock::TState TFolderLock::Take(const std::string& hostFolder) {
    Release();
    // Any earlier hold is released first; whether failure means another holder depends on the
    // errno left by the failed lock.
    FHold = LockHostFolder(::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), false);
    if (FHold)
        return flHeld;
    return errno == EWOULDBLOCK ? flHeldByAnother : flNone;
}

void TFolderLock::Release() {
    FHold.reset();
}

bool PostMessage(uint32_t window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (const TPostedMessageObserver observer = gObserver.load())
        observer(window, message, wParam, lParam);
    // The observer sees every post, whatever the handle; only handle 0 reports success.
    return window == 0;
}

void SetPostedMessageObserver(TPostedMessageObserver observer) {
    gObserver.store(observer);
}

} // namespace platform
