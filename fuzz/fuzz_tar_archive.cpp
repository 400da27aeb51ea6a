// Any bytes as a tar archive: every member's entry and data is read, and once more with the data
// of every other member passed over unread. The caller's error is expected for damaged input;
// crashes, leaks, hangs, memory that grows with what a member claims, and pieces and holes that
// do not add up to the member's size are not.
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/uTarArchive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using platform::Exception;
using platform::TStringStream;

namespace {

struct EDamaged {};

void Walk(const std::string& bytes, bool readEveryMember) {
    TStringStream source(bytes);
    try {
        TTarArchive archive(source, [] { throw EDamaged(); });
        TTarDirRec rec;
        for (int index = 0; archive.FindNext(rec); ++index) {
            if (!readEveryMember && index % 2 == 1)
                continue;
            int64_t length = 0;
            archive.ReadData([&](std::string_view piece) { length += piece.size(); },
                             [&](int64_t hole) { length += hole; });
            if (length != rec.Size)
                __builtin_trap();
        }
    } catch (const EDamaged&) {
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Walk(bytes, true);
    Walk(bytes, false);
    return 0;
}
