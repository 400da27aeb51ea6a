/*
 * Unpacks marked payloads. ReadMarker takes the trailing 3 bytes, and the body is then either
 * copied as it is or run through TBZDecompressionStream. The content is gathered into a string
 * stream, or passed to a sink in pieces of at most 65535 bytes. The in-memory version shortens
 * Source to hide the marker from the decompressor, and TMarkerRestorer appends the marker again on
 * the way out. The streaming version leaves Source's size alone and reads it through
 * TStreamPrefix, which stops before the marker.
 */
#include "support/uMarkedPayload.h"

#include "support/uBZip2.h"
#include "support/uLargeBuffer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Decompressed output is appended in pieces of this size.
constexpr int64_t kAppendSize = 65535;

// Reads until the decompressor returns 0 and appends each piece through AppendLarge, so the result
// grows geometrically.
void AppendDecompressed(platform::TMemoryStream& body, platform::TStringStream& result) {
    TBZDecompressionStream reader(body);
    std::vector<char> buffer(static_cast<size_t>(kAppendSize), 0);
    for (;;) {
        const int64_t got = reader.Read(buffer.data(), kAppendSize);
        if (got == 0)
            break;
        AppendLarge(result.Memory(), buffer.data(), static_cast<size_t>(got));
    }
}

// The first `length` bytes of a stream, so that the marker after the body is not read as data
// after the end of its bzip2 stream.
class TStreamPrefix : public platform::TStream {
public:
    TStreamPrefix(platform::TStream& source, int64_t length) : FSource(source), FLength(length) {}
    int64_t Read(void* buffer, int64_t count) override {
        // The count is capped at the bytes left before FLength, so Read returns 0 at the prefix's
        // end although the source still holds the marker.
        const int64_t got = FSource.Read(buffer, std::min(count, FLength - FPosition));
        FPosition += got;
        return got;
    }
    int64_t Write(const void*, int64_t) override {
        throw platform::EReadError("Stream read error");
    }
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override {
        const int64_t base = origin == platform::TSeekOrigin::soBeginning ? 0
                             : origin == platform::TSeekOrigin::soEnd     ? FLength
                                                                          : FPosition;
        // Positions are clamped to 0..FLength and the source is moved with them, keeping both in
        // step for Read.
        FPosition = std::clamp<int64_t>(base + offset, 0, FLength);
        FSource.SetPosition(FPosition);
        return FPosition;
    }
    void SetSize(int64_t) override { throw platform::EWriteError("Stream write error"); }

private:
    platform::TStream& FSource;
    int64_t FLength;
    int64_t FPosition = 0;
};

std::string ReadMarker(platform::TStream& source, int64_t payloadSize) {
    // This is checked before any seek, so a payload too short to hold its marker fails with Source
    // untouched.
    if (payloadSize < static_cast<int64_t>(PayloadMarkerSize))
        throw EMarkedPayloadError(platform::FormatText(
            "Not a marked payload: %lld bytes, too short for its 3-byte marker",
            static_cast<long long>(payloadSize)));
    std::string marker(PayloadMarkerSize, '\0');
    // A negative offset from the end reaches the last 3 bytes wherever Source stood.
    source.Seek(-static_cast<int64_t>(PayloadMarkerSize), platform::TSeekOrigin::soEnd);
    source.ReadBuffer(marker.data(), static_cast<int64_t>(PayloadMarkerSize));
    return marker;
}

// Puts the marker back on every path out of the unpacking, so the caller's stream is whole again.
class TMarkerRestorer {
public:
    TMarkerRestorer(platform::TMemoryStream& source, std::string marker)
        : FSource(source), FMarker(std::move(marker)) {}
    ~TMarkerRestorer() {
        // Seeking to the end of the shortened stream and writing restores the marker and the
        // original length, and leaves Source positioned at its end.
        FSource.Seek(0, platform::TSeekOrigin::soEnd);
        FSource.Write(FMarker.data(), static_cast<int64_t>(FMarker.size()));
    }
    TMarkerRestorer(const TMarkerRestorer&) = delete;
    TMarkerRestorer& operator=(const TMarkerRestorer&) = delete;

private:
    platform::TMemoryStream& FSource;
    std::string FMarker;
};

} // namespace

std::unique_ptr<platform::TStringStream> UnpackMarkedPayload(platform::TMemoryStream& Source) {
    const int64_t payloadSize = Source.GetSize();
    const std::string marker = ReadMarker(Source, payloadSize);
    auto result = std::make_unique<platform::TStringStream>();
    // The marker is cut off before unpacking, so both the stored copy and the decompressor see
    // only the body.
    Source.SetSize(payloadSize - static_cast<int64_t>(PayloadMarkerSize));
    {
        // The inner scope makes the restorer append the marker before result is repositioned, and
        // also when the copy or the decompression throws.
        TMarkerRestorer restorer(Source, marker);
        Source.SetPosition(0);
        if (marker == StoredPayloadMarker) {
            // For a stored body, the shortened Source memory is the content itself, copied whole
            // into a buffer reserved to its size.
            ReserveLarge(result->Memory(), Source.Memory().size());
            result->Memory().assign(Source.Memory());
        } else {
            AppendDecompressed(Source, *result);
        }
    }
    result->SetPosition(0);
    return result;
}

void UnpackMarkedPayload(platform::TStream& Source,
                         const std::function<void(std::string_view piece)>& sink) {
    const int64_t payloadSize = Source.GetSize();
    const std::string marker = ReadMarker(Source, payloadSize);
    TStreamPrefix body(Source, payloadSize - static_cast<int64_t>(PayloadMarkerSize));
    // Seeking the prefix to 0 also moves Source to its start, which ReadMarker had left at its
    // end.
    body.SetPosition(0);
    std::unique_ptr<TBZDecompressionStream> decompressed;
    platform::TStream* content = &body;
    // Any marker other than the stored one selects decompression, so the loop reads either the raw
    // body or its decompressed bytes.
    if (marker != StoredPayloadMarker) {
        decompressed = std::make_unique<TBZDecompressionStream>(body);
        content = decompressed.get();
    }
    std::vector<char> buffer(static_cast<size_t>(kAppendSize));
    for (;;) {
        const int64_t got = content->Read(buffer.data(), kAppendSize);
        if (got == 0)
            break;
        sink(std::string_view(buffer.data(), static_cast<size_t>(got)));
    }
}
