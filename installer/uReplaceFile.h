// Writing a file anew without ever leaving it half-written: the content goes into a temporary
// file beside the target, which is renamed over the target only once all of it is written.
#pragma once

#include <string>
#include <string_view>

class TReplacementFile {
public:
    // Prepares the replacement of `target` (a Windows path). Fails with EFCreateError "Cannot
    // create file %s" naming the target when the target could not be created anew as a file: its
    // folder is missing, it is a folder, it is read-only, or it is a running program.
    explicit TReplacementFile(const std::string& target);
    // Removes the temporary file unless the replacement was committed.
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // Appends to the new content; EWriteError "Stream write error" when the disk refuses it.
    void Write(std::string_view bytes);
    // Puts the new content in the target's place. With `durable`, the content reaches the disk
    // before the rename, so a power loss leaves the old file or the new one, never a torn one.
    void Commit(bool durable);

private:
    [[noreturn]] void FailCreate() const;

    std::string FTarget;
    std::string FHostTarget;
    std::string FHostTemporary;
    int FHandle = -1;
};

// The whole of `content` written as the file `target` through a TReplacementFile.
void WriteFileWhole(const std::string& target, std::string_view content, bool durable);
