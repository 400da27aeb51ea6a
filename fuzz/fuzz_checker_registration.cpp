// Any bytes as an installation's xml.tar: the registration reader walks the tar members,
// deciphers and unpacks the record and loads it. Errors are expected; crashes, leaks and hangs
// are not. The cipher is a plain key stream, so mutations of a seed's record member reach the
// marked payload and the record's XML bit for bit.
#include "checker/uRegistrationRecord.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <string>

using platform::Exception;
using platform::TStringStream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TStringStream archive(std::string(reinterpret_cast<const char*>(data), size));
    const checker::TRegistrationReader reader("vermil");
    try {
        reader.ReadRecord(archive);
    } catch (const Exception&) {
    }
    return 0;
}
