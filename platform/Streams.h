// Byte streams with the semantics of the class library: a position, a size that can be set, and
// reads and writes that move the position.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads or writes up to `count` bytes; returns how many were moved.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t size) = 0;

    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t GetSize();

    // Whole transfers: fail with EReadError "Stream read error" / EWriteError "Stream write
    // error" when fewer bytes moved; a stream on a file adds its name and the cause.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

protected:
    // The text of the write error after the last failed Write.
    virtual std::string WriteErrorMessage() const { return "Stream write error"; }
};

// "Stream write error: <file>: <cause>" for a write to `fileName` that failed with errno `error`
// ("Stream write error: <file>" when the system gave no cause).
std::string WriteErrorText(const std::string& fileName, int error);

// A stream held in memory; `Memory()` gives the bytes.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }

    const std::string& Memory() const { return FData; }
    std::string& Memory() { return FData; }
    void Clear();

private:
    std::string FData;
    int64_t FPosition = 0;
};

// A memory stream initialised from and read back as text.
class TStringStream : public TMemoryStream {
public:
    TStringStream() = default;
    explicit TStringStream(const std::string& text);
};

} // namespace platform
