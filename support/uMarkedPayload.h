// Marked payloads: a body followed by a 3-byte marker. The marker "NCO" means the body is the
// content as it is; any other marker means the body is one bzip2 stream of the content.
#pragma once

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <functional>
#include <memory>
#include <string_view>

// The payload is too short to hold its marker (it is not a marked payload at all).
class EMarkedPayloadError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

inline constexpr std::string_view StoredPayloadMarker = "NCO";
inline constexpr size_t PayloadMarkerSize = 3;

// Returns the content of the marked payload in Source, as a new stream positioned at its start.
// Source may stand anywhere; it is given back with the bytes and the length it had, positioned at
// its end, also when unpacking fails. Fails with EMarkedPayloadError, Source untouched, for a
// payload shorter than its marker; with EBZCompressionError or EBZDecompressionError (uBZip2.h)
// for a compressed body that does not decompress to its end.
std::unique_ptr<platform::TStringStream> UnpackMarkedPayload(platform::TMemoryStream& Source);

// The same for a payload of any size: the whole of Source (a file, say) is the payload, and its
// content goes to `sink` in pieces of bounded size, so memory does not grow with the content.
// Source is left at an unspecified position; the errors are those above, and what `sink` throws
// ends the unpacking.
void UnpackMarkedPayload(platform::TStream& Source,
                         const std::function<void(std::string_view piece)>& sink);
