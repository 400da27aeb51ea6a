// Marked payloads: a body followed by a 3-byte marker. The marker "NCO" means the body is the
// content as it is; any other marker means the body is one bzip2 stream of the content.
#pragma once

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <memory>
#include <string_view>

// The payload is too short to hold its marker (it is not a marked payload at all).
class EMarkedPayloadError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr std::string_view StoredPayloadMarker = "NCO";
inline constexpr size_t PayloadMarkerSize = 3;

// Returns the content of the marked payload in Source, as a new stream positioned at its start.
// Source may stand anywhere; it is given back with the bytes and the length it had, positioned at
// its end, also when unpacking fails. Fails with EMarkedPayloadError, Source untouched, for a
// payload shorter than its marker; with EBZCompressionError or EBZDecompressionError (uBZip2.h)
// for a compressed body that does not decompress to its end.
std::unique_ptr<TStringStream> UnpackMarkedPayload(TMemoryStream& Source);
