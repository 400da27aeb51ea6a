// The bzip2 stream reader that marked payloads are unpacked through (libbz2).
#pragma once

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <bzlib.h>

#include <cstdint>
#include <vector>

class EBZip2Error : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// A decompression step failed: "error %d" with the library's negative result code
// (-5 no bzip2 signature, -4 corrupt data or checksum, -1 data after the end of the stream,
// -7 the data ended before the end of the stream).
class EBZCompressionError : public EBZip2Error {
public:
    using EBZip2Error::EBZip2Error;
};

// The decompressor could not be set up: "error %d" with the library's result code.
class EBZDecompressionError : public EBZip2Error {
public:
    using EBZip2Error::EBZip2Error;
};

// Reads the decompression of one bzip2 stream held by a source stream, from the position the
// source had at creation. Only reads are supported.
class TBZDecompressionStream : public platform::TStream {
public:
    // Size of each read from the source.
    static constexpr int64_t SourceChunkSize = 65536;

    explicit TBZDecompressionStream(platform::TStream& source);
    ~TBZDecompressionStream() override;

    // Fills up to `count` bytes. Returns fewer only at the end of the stream, 0 once it is
    // exhausted. A source that runs dry before the end-of-stream mark raises
    // EBZCompressionError: a stream cut short is never taken as whole content.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Only reports the position (the number of bytes produced so far).
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

private:
    void Check(int code) const;
    bool RefillInput();

    platform::TStream& FSource;
    int64_t FSourcePosition;
    int64_t FProduced = 0;
    bool FStreamEnded = false;
    bz_stream FStream{};
    std::vector<char> FInput;
};
