// Executables of any version for tests and the demo: PE32 and PE32+ images built in memory with a
// version resource, and the version of a stamped program (ELF or PE) rewritten in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testbed {

struct TVersionNumbers {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
};

enum class TPeKind { Pe32, Pe32Plus };

inline constexpr uint32_t ResourceTypeIcon = 3;
inline constexpr uint32_t ResourceTypeVersion = 16;

// One resource of a PE image, by numeric type, name and language ids.
struct TPeResource {
    uint32_t Type = ResourceTypeVersion;
    uint32_t Name = 1;
    uint32_t Language = 0x0409;
    std::string Data;
};

// A VS_VERSIONINFO block: the root block with its fixed file information (file and product
// version set to the numbers), or without any value when `withFixedInfo` is false.
std::string MakeVersionBlock(TVersionNumbers version, bool withFixedInfo = true);

// A PE image (headers and one .rsrc section) holding the resources in the order given; an empty
// list gives an image without a resource directory. Not meant to run: "MZ" and a valid layout.
std::string MakePeImage(const std::vector<TPeResource>& resources, TPeKind kind = TPeKind::Pe32);
std::string MakeVersionedPeImage(TVersionNumbers version, TPeKind kind = TPeKind::Pe32);

// Rewrites the file version (and product version) of an image that carries a version block, as
// TqvFileVersion finds it. Throws std::runtime_error when the image has none.
void RestampVersion(std::string& image, TVersionNumbers version);
void RestampVersionFile(const std::filesystem::path& hostPath, TVersionNumbers version);

// "2.1.0.108" as numbers; throws std::invalid_argument on anything else.
TVersionNumbers ParseVersionNumbers(const std::string& text);

} // namespace testbed
