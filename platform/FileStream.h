// A stream on a file named by a Windows path (mapped to the host through the drive map).
#pragma once

#include "platform/Streams.h"

#include <string>

namespace platform {

// Open modes and share modes, combined with "|" as in the class library.
enum : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010, // no other opener: an exclusive, non-blocking lock
    fmShareDenyWrite = 0x0020, // a shared lock: no exclusive opener meanwhile
    fmShareDenyNone = 0x0040,  // no lock at all
    fmCreate = 0xFF00,         // create or truncate, read and write, exclusive
};

class TFileStream : public TStream {
public:
    // Fails with EFOpenError "Cannot open file %s" (or EFCreateError "Cannot create file %s" for
    // fmCreate) with the file name as given; an open for writing fails so on a symbolic link.
    // Only a regular file is opened, and at once: a folder, a named pipe, a socket or a device
    // fails so too (see OpenHostFile).
    TFileStream(const std::string& fileName, unsigned mode);
    ~TFileStream() override;

    // A read that fails (one that would wait among them) raises EReadError "Stream read error".
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

protected:
    std::string WriteErrorMessage() const override;

private:
    std::string FFileName;
    int FHandle = -1;
    int FWriteError = 0; // errno of the last failed write
};

} // namespace platform
