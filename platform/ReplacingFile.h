// Files written anew without ever standing half-written under their names. The content goes into
// a hidden temporary file beside the target (".~veltrix-" and six letters or digits, so that no
// pattern of package, settings or report files matches it), which a rename puts in the target's
// place only once all of it is written: readers see the old file or the new one, and a failure
// leaves the old one untouched. The new file keeps the owner of the file it replaces where the
// process may give it away (only root may).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// The name of a replacement's temporary file: this prefix and six letters or digits (the
// "XXXXXX" of a mkostemp template). Every hidden file the suite writes beside a target bears it.
inline constexpr std::string_view ReplacementTemporaryPrefix = ".~veltrix-";
inline constexpr size_t ReplacementTemporaryLetters = 6;
// The mkostemp template of such a name.
inline constexpr char ReplacementTemporaryTemplate[] = ".~veltrix-XXXXXX";

// True for a name that the temporary file of a replacement bears (".~veltrix-" and six letters
// or digits): what a replacement killed half-way leaves beside its target.
bool IsReplacementTemporaryName(std::string_view name);

// The replacement of one host file (a UTF-8 host path): the ground of the forms below.
class THostReplacement {
public:
    // Creates the temporary file beside `hostTarget`. IsOpen() is false when the folder takes no
    // new file (Error() says why, as errno does).
    explicit THostReplacement(std::string hostTarget);
    // Removes the temporary file unless it took the target's place.
    ~THostReplacement();
    THostReplacement(const THostReplacement&) = delete;
    THostReplacement& operator=(const THostReplacement&) = delete;

    bool IsOpen() const { return FHandle >= 0; }
    int Error() const { return FError; }
    // The temporary file's descriptor, for writers that copy in the kernel.
    int Handle() const { return FHandle; }
    // The mode the replaced file has (a program stays executable), else (no file, or a link in
    // its place) what a plain creation gives under the process's umask.
    mode_t KeptMode() const;

    bool Write(std::string_view bytes);
    // Gives the new file `mode`, closes it and renames it over the target. With `durable` the
    // content reaches the disk before the rename and the rename after it, so a power loss leaves
    // the old file or the new one, never a torn one. Finish() failing means the content did not
    // reach the file whole; Rename() failing, that it could not take the target's place.
    bool Finish(mode_t mode, bool durable);
    bool Rename(bool durable);
    bool Commit(mode_t mode, bool durable) { return Finish(mode, durable) && Rename(durable); }

private:
    std::string FTarget;
    std::string FTemporary;
    int FHandle = -1;
    int FError = 0;
    bool FReplaces = false;
    struct stat FReplaced {};
};

// Replaces the host file `target` by what `fill` writes into the descriptor, with `mode`. A
// symbolic link in the target's place is replaced itself; what it names is never written. When
// the folder takes no new file but the target itself is a writable file, the target is rewritten
// in place: the room for `size` bytes (what `fill` writes, when known) is reserved first, so
// that a full drive leaves the old content whole. False, with errno saying why, when the file
// could not be written whole.
bool ReplaceHostFile(const std::string& target, mode_t mode,
                     const std::function<bool(int fd)>& fill, bool durable = false,
                     off_t size = -1);
// The same with the whole content given, written durably.
bool ReplaceHostFileContents(const std::string& target, std::string_view contents, mode_t mode);

// The replacement of a file named by a Windows path, as a program writes a download or an
// unpacked member: it refuses what creating the file anew would refuse on Windows.
class TReplacingFile {
public:
    // Prepares the replacement of `target`. Fails with EFCreateError "Cannot create file %s"
    // naming the target when it could not be created anew as a file: it lies on no drive, its
    // folder is missing or takes no new file, or the target is a folder, read-only or a running
    // program. A link in the target's place is replaced by the new file; the checks look at what
    // it names.
    explicit TReplacingFile(const std::string& target);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Appends to the new content; EWriteError "Stream write error" with the target and the cause
    // (see WriteErrorText) when the disk refuses it.
    void Write(std::string_view bytes);
    // Puts the new content in the target's place, with the replaced file's mode (see
    // THostReplacement for `durable`). EWriteError when the content did not reach the file
    // whole, EFCreateError when it could not take the target's place; the target is then as it
    // was.
    void Commit(bool durable = false);

    const std::string& Target() const { return FTarget; }

private:
    [[noreturn]] void FailCreate() const;

    std::string FTarget;
    std::unique_ptr<THostReplacement> FFile;
};

// The whole of `content` written as the file `target` through a TReplacingFile.
void ReplaceFileContent(const std::string& target, std::string_view content, bool durable = false);

} // namespace platform
