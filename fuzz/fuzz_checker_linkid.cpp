// Any text as a manifest id: cleaned of its "#" marks and remarks, then converted. Conversion
// errors are expected; a crash, or a cleaned text that still holds "#", is not.
#include "checker/uManifestEvaluation.h"
#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

using platform::EConvertError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = checker::StripIdDecoration(text);
    if (cleaned.find('#') != std::string::npos || cleaned.size() > text.size())
        __builtin_trap();
    try {
        checker::LinkIdToInt(text);
    } catch (const EConvertError&) {
    }
    return 0;
}
