// Any bytes as a member: unpacked as a marked payload as they are, and deciphered first, the way
// the programs read members: streamed to a sink. Errors are expected; crashes, leaks and a source
// not given back whole are not. A content larger than the programs ever hold in memory is cut off
// at a bound, so a bomb does not exhaust the fuzzer's memory.
#include "support/uBZip2.h"
#include "support/uEncipheredMember.h"
#include "support/uMarkedPayload.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using platform::Exception;
using platform::TMemoryStream;
using platform::TStream;
using platform::TStringStream;

namespace {

constexpr int64_t kContentBound = 1 << 20;

struct EBoundReached {};

// The content's length streamed to a sink; -1 past the bound or on an error.
int64_t StreamedLength(TStream& payload) {
    int64_t length = 0;
    try {
        UnpackMarkedPayload(payload, [&](std::string_view piece) {
            length += static_cast<int64_t>(piece.size());
            if (length > kContentBound)
                throw EBoundReached();
        });
    } catch (const Exception&) {
        return -1;
    } catch (const EBoundReached&) {
        return -1;
    }
    return length;
}

void UnpackAndCheck(const std::string& payload) {
    TStringStream streamed(payload);
    const int64_t length = StreamedLength(streamed);
    if (length < 0)
        return;
    // Within the bound, the in-memory form gives the same content and the source back whole.
    TMemoryStream source;
    source.Memory() = payload;
    const auto content = UnpackMarkedPayload(source);
    if (source.Memory() != payload || content->GetSize() != length)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    UnpackAndCheck(bytes);
    TStringStream member(bytes);
    UnpackAndCheck(DecipherMember(member, "vermil")->Memory());
    return 0;
}
