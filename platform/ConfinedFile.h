// Files written below a folder without ever following a symbolic link: each part of the path
// below the folder is opened on its own with O_NOFOLLOW, so a link planted in the folder, or a
// subfolder that is a link, never lets a write land elsewhere. Like TReplacingFile the new
// content goes into a hidden temporary file beside its target and takes the target's place by a
// rename only once it is written whole; holes stay holes.
#pragma once

#include "platform/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// A part of the path below the folder is a symbolic link (to a folder or to anything else).
class ELinkInPathError : public EFCreateError {
public:
    using EFCreateError::EFCreateError;
};

// True when the drive that holds the open file or folder `fd` has room for `size` more bytes
// (what an unprivileged writer may use).
bool HasRoomFor(int fd, int64_t size);

class TConfinedFile {
public:
    // Prepares the replacement of `relativeName` (parts separated by "/" or "\", found in any
    // letter case as Windows does, the exact name first) below the Windows folder `folder`.
    // Fails with ELinkInPathError when a folder part is a symbolic link, and with EFCreateError
    // "Cannot create file %s" naming folder + relativeName when a folder part is missing or no
    // folder, or the target is a folder, read-only or a running program. A link in the target's
    // own place is replaced by the new file; what it names is never touched.
    TConfinedFile(const std::string& folder, const std::string& relativeName);
    ~TConfinedFile();
    TConfinedFile(const TConfinedFile&) = delete;
    TConfinedFile& operator=(const TConfinedFile&) = delete;

    // True when the target's drive has room for `size` bytes.
    bool HasRoomFor(int64_t size) const;
    // Appends to the new content; EWriteError "Stream write error" when the disk refuses it.
    void Write(std::string_view bytes);
    // Appends `length` zero bytes as a hole, taking no room on the drive.
    void Skip(int64_t length);
    // Puts the new content in the target's place with the replaced file's mode. EWriteError
    // when the content did not reach the file whole, EFCreateError when it could not take the
    // target's place; the target is then as it was.
    void Commit();

private:
    [[noreturn]] void FailCreate() const;
    void Prepare(const std::string& folder);
    void Release();
    void OpenFolder(const std::string& hostFolder, std::string_view relativeName);

    std::string FTarget; // the Windows path, for errors
    int FFolder = -1;    // the target's own folder, reached without links
    std::string FName;   // the target's name in it
    std::string FTemporary;
    int FFile = -1;
    bool FReplaces = false; // a regular file stands in the target's place
    mode_t FMode = 0;       // its mode, which the new content takes
    int64_t FSize = 0;
};

} // namespace platform
