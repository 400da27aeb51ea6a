// Named shared memory (CreateFileMappingA / OpenFileMappingA / MapViewOfFile) for the
// single-instance block, and PostMessageA for the messages a second copy sends.
//
// A named block is a file in the session's runtime folder ($XDG_RUNTIME_DIR, else a folder of
// the user's own under /tmp), mapped shared. "Already exists" means that another live process
// holds the block's kernel lock, so a copy that crashed or was killed never blocks later ones:
// the kernel drops its lock with the process. The file stays behind (removing it could let two
// copies both hold a block of the same name); the next creator fills it with zeros again.
#pragma once

#include "platform/HostFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class TMappedView;

class TFileMapping {
public:
    TFileMapping() = default;
    ~TFileMapping();
    TFileMapping(TFileMapping&& other) noexcept;
    TFileMapping& operator=(TFileMapping&& other) noexcept;
    TFileMapping(const TFileMapping&) = delete;
    TFileMapping& operator=(const TFileMapping&) = delete;

    // CreateFileMappingA on the paging file, read/write, `size` bytes, zero-filled. When another
    // live process holds a block of that name, the result refers to that block and
    // AlreadyExists() is true. Invalid when the block cannot be made.
    static TFileMapping Create(const std::string& name, size_t size);
    // OpenFileMappingA: a block that a live process holds (this one included); invalid else.
    static TFileMapping Open(const std::string& name, bool writable);

    bool IsValid() const { return FHandle >= 0; }
    bool AlreadyExists() const { return FAlreadyExists; }

    // MapViewOfFile of the first `size` bytes; invalid when it cannot be mapped.
    TMappedView MapView(bool writable, size_t size) const;

    // CloseHandle; the destructor does it too.
    void Close();

private:
    int FHandle = -1;
    bool FAlreadyExists = false;
    bool FWritable = false;
    bool FOwner = false; // this object holds the block's lock
    std::string FName;
};

class TMappedView {
public:
    TMappedView() = default;
    ~TMappedView();
    TMappedView(TMappedView&& other) noexcept;
    TMappedView& operator=(TMappedView&& other) noexcept;
    TMappedView(const TMappedView&) = delete;
    TMappedView& operator=(const TMappedView&) = delete;

    bool IsValid() const { return FData != nullptr; }
    const uint8_t* Data() const { return FData; }
    uint8_t* WritableData() const { return FWritable ? FData : nullptr; }
    size_t Size() const { return FSize; }
    // Bytes offset..offset+3 as an unsigned little-endian number (0 past the end).
    uint32_t ReadUInt32(size_t offset) const;

    // UnmapViewOfFile; the destructor does it too.
    void Unmap();

private:
    friend class TFileMapping;
    uint8_t* FData = nullptr;
    size_t FSize = 0;
    bool FWritable = false;
};

// A lock on a host folder, held while the object lives: a kernel lock (flock) on the folder
// itself, which every opener of the folder sees whatever its login session, and which the kernel
// drops with the holder, so a copy that crashed or was killed never blocks the next one. Nothing
// is written into the folder.
class TFolderLock {
public:
    enum TState {
        flNone,          // not taken: the folder cannot be opened, or its file system locks nothing
        flHeld,          // this object holds it
        flHeldByAnother, // another opener holds it
    };
    TFolderLock() = default;
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Tries once, without waiting.
    TState Take(const std::string& hostFolder);
    void Release();

private:
    TFolderLockHold FHold;
};

// The folder that holds the named blocks; empty when no safe one can be had.
std::string SessionRuntimeFolder();

// PostMessageA. No process of the suite has windows that take messages: handle 0 stands for
// the posting thread's own queue, which the posting copy never reads, so the message vanishes
// and the call succeeds; any other handle names no window and fails. Tests see what is posted
// through the observer.
bool PostMessage(uint32_t window, unsigned message, uintptr_t wParam, intptr_t lParam);
using TPostedMessageObserver = void (*)(uint32_t window, unsigned message, uintptr_t wParam,
                                        intptr_t lParam);
void SetPostedMessageObserver(TPostedMessageObserver observer);

} // namespace platform
