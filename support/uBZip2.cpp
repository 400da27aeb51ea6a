#include "support/uBZip2.h"

#include <limits>

namespace {

// libbz2's own code for a stream whose data ends before its end-of-stream mark.
constexpr int kUnexpectedEnd = BZ_UNEXPECTED_EOF;

std::string ErrorText(int code) {
    return platform::FormatText("error %d", code);
}

} // namespace

TBZDecompressionStream::TBZDecompressionStream(platform::TStream& source)
    : FSource(source), FSourcePosition(source.GetPosition()),
      FInput(static_cast<size_t>(SourceChunkSize)) {
    // The library's defaults: no diagnostic output, not the small-memory mode.
    const int code = BZ2_bzDecompressInit(&FStream, 0, 0);
    if (code != BZ_OK)
        throw EBZDecompressionError(ErrorText(code));
}

TBZDecompressionStream::~TBZDecompressionStream() {
    BZ2_bzDecompressEnd(&FStream);
}

void TBZDecompressionStream::Check(int code) const {
    if (code < 0)
        throw EBZCompressionError(ErrorText(code));
}

// Reads the next piece of compressed input; false when the source has nothing more.
bool TBZDecompressionStream::RefillInput() {
    if (FSource.GetPosition() != FSourcePosition)
        FSource.SetPosition(FSourcePosition);
    const int64_t got = FSource.Read(FInput.data(), SourceChunkSize);
    if (got <= 0)
        return false;
    FSourcePosition += got;
    FStream.next_in = FInput.data();
    FStream.avail_in = static_cast<unsigned>(got);
    return true;
}

int64_t TBZDecompressionStream::Read(void* buffer, int64_t count) {
    if (count <= 0)
        return 0;
    // libbz2 counts in unsigned int; larger requests are filled in more than one read.
    const auto request =
        static_cast<unsigned>(std::min<int64_t>(count, std::numeric_limits<unsigned>::max()));
    FStream.next_out = static_cast<char*>(buffer);
    FStream.avail_out = request;
    while (FStream.avail_out > 0) {
        if (FStream.avail_in == 0 && !RefillInput()) {
            if (!FStreamEnded)
                throw EBZCompressionError(ErrorText(kUnexpectedEnd));
            break;
        }
        // After the end of the stream, a further step reports the sequence error (-1): data
        // after the end is refused.
        const int code = BZ2_bzDecompress(&FStream);
        Check(code);
        if (code == BZ_STREAM_END)
            FStreamEnded = true;
    }
    const int64_t produced = request - FStream.avail_out;
    FProduced += produced;
    return produced;
}

int64_t TBZDecompressionStream::Write(const void*, int64_t) {
    throw EBZCompressionError("Invalid stream operation");
}

int64_t TBZDecompressionStream::Seek(int64_t offset, platform::TSeekOrigin origin) {
    if (offset == 0 && origin == platform::TSeekOrigin::soCurrent)
        return FProduced;
    throw EBZCompressionError("Invalid stream operation");
}

void TBZDecompressionStream::SetSize(int64_t) {
    throw EBZCompressionError("Invalid stream operation");
}
