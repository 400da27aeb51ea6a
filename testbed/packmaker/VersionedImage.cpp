/*
 * Builds PE32 and PE32+ images in memory through little-endian writes into a growing string, and
 * rewrites the version numbers of existing images. MakeVersionedPeImage puts a MakeVersionBlock
 * resource into MakePeImage. MakePeImage appends the section laid out by MakeResourceSection after
 * one 0x200-byte header block. RestampVersion finds the fixed file info through
 * LocateFixedFileInfo and overwrites the version words in place; RestampVersionFile does this to a
 * host file and keeps its permissions. ParseVersionNumbers turns dotted text into the four 16-bit
 * parts.
 */
#include "testbed/packmaker/VersionedImage.h"

#include "support/qvFileVersionImage.h"
#include "testbed/packmaker/PackageMaker.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace testbed {

namespace {

void PutU16(std::string& bytes, size_t at, uint32_t value) {
    // Grows the string when at lies past its end, which is how the Append helpers extend it; the
    // low byte is written first.
    if (bytes.size() < at + 2)
        bytes.resize(at + 2);
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& bytes, size_t at, uint32_t value) {
    PutU16(bytes, at, value & 0xFFFF);
    PutU16(bytes, at + 2, value >> 16);
}

void AppendU16(std::string& bytes, uint32_t value) {
    PutU16(bytes, bytes.size(), value);
}
void AppendU32(std::string& bytes, uint32_t value) {
    PutU32(bytes, bytes.size(), value);
}

void PadTo(std::string& bytes, size_t alignment) {
    bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, '\0');
}

uint32_t VersionMS(TVersionNumbers v) {
    return (uint32_t{v.Major} << 16) | v.Minor;
}
uint32_t VersionLS(TVersionNumbers v) {
    return (uint32_t{v.Release} << 16) | v.Build;
}

constexpr uint32_t kSectionAddress = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
// Set in a directory entry's offset, this bit marks a subdirectory rather than a data entry.
constexpr uint32_t kHighBit = 0x80000000u;

// Resources grouped by type, then name, keeping the order in which each first appears.
struct TLanguageNode {
    uint32_t Language;
    const std::string* Data;
};
struct TNameNode {
    uint32_t Name;
    std::vector<TLanguageNode> Languages;
};
struct TTypeNode {
    uint32_t Type;
    std::vector<TNameNode> Names;
};

template <typename Node, typename Key>
Node& FindOrAdd(std::vector<Node>& nodes, Key Node::*key, uint32_t value) {
    for (auto& node : nodes)
        if (node.*key == value)
            return node;
    Node node{};
    node.*key = value;
    nodes.push_back(node);
    return nodes.back();
}

std::vector<TTypeNode> GroupResources(const std::vector<TPeResource>& resources) {
    std::vector<TTypeNode> types;
    for (const auto& r : resources) {
        auto& type = FindOrAdd(types, &TTypeNode::Type, r.Type);
        auto& name = FindOrAdd(type.Names, &TNameNode::Name, r.Name);
        // Stores a pointer into the caller's list, so the groups are valid only while resources
        // lives.
        name.Languages.push_back({r.Language, &r.Data});
    }
    return types;
}

// Appends a directory of `ids.size()` id entries and returns the offset of its first entry.
size_t AppendDirectory(std::string& section, size_t idCount) {
    section.append(12, '\0'); // characteristics, time stamp, version
    AppendU16(section, 0);    // named entries
    AppendU16(section, static_cast<uint32_t>(idCount));
    const size_t entries = section.size();
    section.append(idCount * 8, '\0');
    return entries;
}

// The .rsrc section: the three directory levels, the data entries, then the data.
std::string MakeResourceSection(const std::vector<TPeResource>& resources) {
    const auto types = GroupResources(resources);
    std::string section;
    const size_t typeEntries = AppendDirectory(section, types.size());
    struct TPendingData {
        size_t EntryAt;
        const std::string* Data;
    };
    std::vector<TPendingData> pending;
    for (size_t t = 0; t < types.size(); ++t) {
        PutU32(section, typeEntries + t * 8, types[t].Type);
        // The name directory is appended right after this entry is pointed at it, so the tree is
        // written depth first.
        PutU32(section, typeEntries + t * 8 + 4, static_cast<uint32_t>(section.size()) | kHighBit);
        const size_t nameEntries = AppendDirectory(section, types[t].Names.size());
        for (size_t n = 0; n < types[t].Names.size(); ++n) {
            const auto& name = types[t].Names[n];
            PutU32(section, nameEntries + n * 8, name.Name);
            PutU32(section, nameEntries + n * 8 + 4,
                   static_cast<uint32_t>(section.size()) | kHighBit);
            const size_t languageEntries = AppendDirectory(section, name.Languages.size());
            for (size_t l = 0; l < name.Languages.size(); ++l) {
                PutU32(section, languageEntries + l * 8, name.Languages[l].Language);
                // Data entries go after all directories, so their offsets are not yet known; the
                // slot is kept in pending.
                pending.push_back({languageEntries + l * 8 + 4, name.Languages[l].Data});
            }
        }
    }
    // First pass: one 16-byte data entry per resource, with its offset written into the language
    // entry without the high bit.
    for (auto& p : pending) {
        PutU32(section, p.EntryAt, static_cast<uint32_t>(section.size()));
        p.EntryAt = section.size(); // now the data entry itself
        section.append(16, '\0');
    }
    // Second pass: each resource's bytes, aligned to 8, with RVA and size put into its data entry.
    // Example with one resource: the directories end at 72, the data entry fills 72 to 88, and the
    // data starts at 88 with RVA 0x1058.
    for (const auto& p : pending) {
        PadTo(section, 8);
        PutU32(section, p.EntryAt, kSectionAddress + static_cast<uint32_t>(section.size()));
        PutU32(section, p.EntryAt + 4, static_cast<uint32_t>(p.Data->size()));
        section += *p.Data;
    }
    return section;
}

} // namespace

std::string MakeVersionBlock(TVersionNumbers version, bool withFixedInfo) {
    std::string block;
    AppendU16(block, 0); // wLength, set below
    // The value length 52 is the size of the 13 32-bit fields appended below.
    AppendU16(block, withFixedInfo ? 52 : 0);
    AppendU16(block, 0);
    // The key goes in as 16-bit code units with a terminating zero, and the value starts on a
    // 4-byte boundary.
    for (char c : std::string_view("VS_VERSION_INFO"))
        AppendU16(block, static_cast<unsigned char>(c));
    AppendU16(block, 0);
    PadTo(block, 4);
    if (withFixedInfo) {
        // The file version and then the product version sit at 8, 12, 16 and 20 bytes after the
        // signature.
        for (uint32_t field :
             {0xFEEF04BDu, 0x00010000u, VersionMS(version), VersionLS(version), VersionMS(version),
              VersionLS(version), 0x3Fu, 0u, 0x00040004u, 1u, 0u, 0u, 0u})
            AppendU32(block, field);
    }
    // The header and key take 38 bytes, padded to 40, so wLength is 92 with the fixed info and 40
    // without.
    PutU16(block, 0, static_cast<uint32_t>(block.size()));
    return block;
}

std::string MakePeImage(const std::vector<TPeResource>& resources, TPeKind kind) {
    const bool plus = kind == TPeKind::Pe32Plus;
    const uint32_t optionalSize = plus ? 240 : 224;
    const size_t peAt = 0x40;
    const size_t optionalAt = peAt + 4 + 20;
    const size_t sectionTableAt = optionalAt + optionalSize;
    const std::string section = resources.empty() ? std::string() : MakeResourceSection(resources);

    std::string image(kFileAlignment, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    PutU32(image, 0x3C, peAt);
    image.replace(peAt, 4, std::string("PE\0\0", 4));
    PutU16(image, peAt + 4, plus ? 0x8664 : 0x014C); // machine
    PutU16(image, peAt + 6, section.empty() ? 0 : 1);
    PutU16(image, peAt + 20, optionalSize);
    PutU16(image, peAt + 22, plus ? 0x0022 : 0x0102); // executable image
    PutU16(image, optionalAt, plus ? 0x20B : 0x10B);
    PutU32(image, optionalAt + 32, kSectionAlignment);
    PutU32(image, optionalAt + 36, kFileAlignment);
    PutU16(image, optionalAt + 68, 2); // Windows GUI subsystem
    // NumberOfRvaAndSizes lies at 92 in PE32 and at 108 in PE32+. The 8-byte directories follow
    // it, and the resource directory is the third.
    const size_t directoryCountAt = optionalAt + (plus ? 108 : 92);
    PutU32(image, directoryCountAt, 16);
    if (!section.empty()) {
        const size_t resourceDirectory = directoryCountAt + 4 + 2 * 8;
        PutU32(image, resourceDirectory, kSectionAddress);
        PutU32(image, resourceDirectory + 4, static_cast<uint32_t>(section.size()));
        // Rounded up to the file alignment: a section of 88 bytes takes 0x200 in the file.
        const uint32_t rawSize = (static_cast<uint32_t>(section.size()) + kFileAlignment - 1) /
                                 kFileAlignment * kFileAlignment;
        image.replace(sectionTableAt, 6, ".rsrc\0", 6);
        PutU32(image, sectionTableAt + 8, static_cast<uint32_t>(section.size()));
        PutU32(image, sectionTableAt + 12, kSectionAddress);
        PutU32(image, sectionTableAt + 16, rawSize);
        PutU32(image, sectionTableAt + 20, kFileAlignment);
        PutU32(image, sectionTableAt + 36, 0x40000040u); // initialised data, readable
        image += section;
        PadTo(image, kFileAlignment);
    }
    PutU32(image, optionalAt + 56, kSectionAddress * 2); // size of image
    PutU32(image, optionalAt + 60, kFileAlignment);      // size of headers
    return image;
}

std::string MakeVersionedPeImage(TVersionNumbers version, TPeKind kind) {
    return MakePeImage({TPeResource{ResourceTypeVersion, 1, 0x0409, MakeVersionBlock(version)}},
                       kind);
}

void RestampVersion(std::string& image, TVersionNumbers version) {
    const TImageInMemory view(image);
    const auto at = LocateFixedFileInfo(view);
    if (!at)
        throw std::runtime_error("the image carries no version block");
    // The located offset plus 8 to 20 holds the file and product version words, matching the
    // layout MakeVersionBlock writes.
    PutU32(image, *at + 8, VersionMS(version));
    PutU32(image, *at + 12, VersionLS(version));
    PutU32(image, *at + 16, VersionMS(version));
    PutU32(image, *at + 20, VersionLS(version));
}

void RestampVersionFile(const std::filesystem::path& hostPath, TVersionNumbers version) {
    std::string image = ReadHostFile(hostPath);
    RestampVersion(image, version);
    // WriteHostFile replaces the file with a new one, so the permissions are read first and
    // restored afterwards.
    const auto permissions = std::filesystem::status(hostPath).permissions();
    WriteHostFile(hostPath, image);
    std::filesystem::permissions(hostPath, permissions);
}

TVersionNumbers ParseVersionNumbers(const std::string& text) {
    uint32_t parts[4] = {};
    std::istringstream in(text);
    char dot = 0;
    for (int k = 0; k < 4; ++k) {
        // The >> operator skips whitespace before each dot and number. "2.1.0" fails for want of a
        // fourth dot, and a value over 65535 is refused.
        if ((k > 0 && (!(in >> dot) || dot != '.')) || !(in >> parts[k]) || parts[k] > 65535)
            throw std::invalid_argument("not a version of four numbers 0 to 65535: " + text);
    }
    // Anything left over, as in "2.1.0.108.5" or a trailing space, is refused.
    if (in.peek() != std::char_traits<char>::eof())
        throw std::invalid_argument("not a version of four numbers 0 to 65535: " + text);
    return {static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]),
            static_cast<uint16_t>(parts[2]), static_cast<uint16_t>(parts[3])};
}

} // namespace testbed
