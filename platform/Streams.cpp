/*
 * Implements the generic stream helpers on the four virtual primitives, plus an in-memory stream
 * whose bytes live in a std::string with a separate position. GetSize, ReadBuffer and WriteBuffer
 * work on any subclass through Seek, Read and Write. TMemoryStream grows its buffer when a write
 * passes the end, and it clamps its position only at zero.
 */
#include "platform/Streams.h"

#include "platform/Exceptions.h"
#include "platform/HostFiles.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Seeks to the end to learn the size, then restores the old position, so the caller sees no move.
int64_t TStream::GetSize() {
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(WriteErrorMessage());
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || FPosition >= GetSize())
        return 0;
    const int64_t n = std::min<int64_t>(count, GetSize() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    // A write at a position past the end grows the buffer up to it, and resize fills the gap with
    // zero bytes. For example, with size 4, position 10 and a write of 2 bytes, the size becomes
    // 12 and bytes 4 to 9 are 0.
    const int64_t end = FPosition + count;
    if (end > GetSize())
        FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case TSeekOrigin::soBeginning:
        FPosition = offset;
        break;
    case TSeekOrigin::soCurrent:
        FPosition += offset;
        break;
    case TSeekOrigin::soEnd:
        FPosition = GetSize() + offset;
        break;
    }
    // Only a negative position is clamped; a position beyond the end stays as it is until a Write
    // fills the gap.
    if (FPosition < 0)
        FPosition = 0;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
    FData.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (FPosition > GetSize())
        FPosition = GetSize();
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

std::string WriteErrorText(const std::string& fileName, int error) {
    std::string text = "Stream write error: " + fileName;
    return error != 0 ? text + ": " + ErrorText(error) : text;
}

TStringStream::TStringStream(const std::string& text) {
    Memory() = text;
}

} // namespace platform
