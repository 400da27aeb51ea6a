// Any bytes as an executable image: the PE and ELF version block search must stay in bounds.
#include "support/qvFileVersionImage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TImageInMemory image(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto at = LocateFixedFileInfo(image);
    const auto version = ReadFixedFileVersion(image);
    // Whatever is found lies inside the image.
    if (at && (*at > size || size - *at < 52))
        __builtin_trap();
    if (at.has_value() != version.has_value())
        __builtin_trap();
    return 0;
}
