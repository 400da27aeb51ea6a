#include "support/uMarkedPayload.h"

#include "support/uBZip2.h"
#include "support/uLargeBuffer.h"

#include <string>
#include <vector>

namespace {

// Decompressed output is appended in pieces of this size.
constexpr int64_t kAppendSize = 65535;

void AppendDecompressed(TMemoryStream& body, TStringStream& result) {
    TBZDecompressionStream reader(body);
    std::vector<char> buffer(static_cast<size_t>(kAppendSize), 0);
    for (;;) {
        const int64_t got = reader.Read(buffer.data(), kAppendSize);
        if (got == 0)
            break;
        support::AppendLarge(result.Memory(), buffer.data(), static_cast<size_t>(got));
    }
}

// Puts the marker back on every path out of the unpacking, so the caller's stream is whole again.
class TMarkerRestorer {
public:
    TMarkerRestorer(TMemoryStream& source, std::string marker)
        : FSource(source), FMarker(std::move(marker)) {}
    ~TMarkerRestorer() {
        FSource.Seek(0, TSeekOrigin::soEnd);
        FSource.Write(FMarker.data(), static_cast<int64_t>(FMarker.size()));
    }
    TMarkerRestorer(const TMarkerRestorer&) = delete;
    TMarkerRestorer& operator=(const TMarkerRestorer&) = delete;

private:
    TMemoryStream& FSource;
    std::string FMarker;
};

} // namespace

std::unique_ptr<TStringStream> UnpackMarkedPayload(TMemoryStream& Source) {
    const int64_t payloadSize = Source.GetSize();
    if (payloadSize < static_cast<int64_t>(PayloadMarkerSize))
        throw EMarkedPayloadError(platform::FormatText(
            "Not a marked payload: %lld bytes, too short for its 3-byte marker",
            static_cast<long long>(payloadSize)));

    auto result = std::make_unique<TStringStream>();
    std::string marker(PayloadMarkerSize, '\0');
    Source.Seek(-static_cast<int64_t>(PayloadMarkerSize), TSeekOrigin::soEnd);
    Source.ReadBuffer(marker.data(), static_cast<int64_t>(PayloadMarkerSize));
    Source.SetSize(payloadSize - static_cast<int64_t>(PayloadMarkerSize));
    {
        TMarkerRestorer restorer(Source, marker);
        Source.SetPosition(0);
        if (marker == StoredPayloadMarker) {
            support::ReserveLarge(result->Memory(), Source.Memory().size());
            result->Memory().assign(Source.Memory());
        } else {
            AppendDecompressed(Source, *result);
        }
    }
    result->SetPosition(0);
    return result;
}
