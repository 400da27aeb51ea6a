// Any bytes as a member: unpacked as a marked payload as they are, and deciphered first. Errors are
// expected; crashes, leaks and a source not given back whole are not.
#include "support/uBZip2.h"
#include "support/uEncipheredMember.h"
#include "support/uMarkedPayload.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void UnpackAndCheck(const std::string& payload) {
    TMemoryStream source;
    source.Memory() = payload;
    try {
        UnpackMarkedPayload(source);
    } catch (const Exception&) {
    }
    if (source.Memory() != payload)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    UnpackAndCheck(bytes);
    TStringStream member(bytes);
    try {
        ReadEncipheredMember(member, "vermil");
    } catch (const Exception&) {
    }
    return 0;
}
