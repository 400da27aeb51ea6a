// A file written anew without ever standing half-written under its name: the content goes into a
// hidden temporary file in the target's folder and is renamed over the target only on Commit.
#pragma once

#include <string>
#include <string_view>

class TReplacingFile {
public:
    // Prepares the replacement of `target` (a Windows path). Fails with EFCreateError "Cannot
    // create file %s" naming the target when it could not be created anew as a file: its folder
    // is missing or not writable, or the target is a folder or read-only (as Windows refuses).
    explicit TReplacingFile(const std::string& target);
    // Removes the temporary file unless the replacement was committed.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Appends to the new content; EWriteError "Stream write error" when the disk refuses it.
    void Write(std::string_view bytes);
    // Puts the new content in the target's place.
    void Commit();

    const std::string& Target() const { return FTarget; }

private:
    [[noreturn]] void FailCreate() const;

    std::string FTarget;
    std::string FHostTarget;
    std::string FHostTemporary;
    int FHandle = -1;
};

// The whole of `content` written as the file `target` through a TReplacingFile.
void ReplaceFileContent(const std::string& target, std::string_view content);
