/*
 * Locates the version block of an executable image and reads its two file version words, with
 * every field read going through an image's bounds-checked ReadAt. TImageInMemory and TImageFile
 * supply bytes from a buffer or from an open host file. LocateFixedFileInfo tells PE from ELF by
 * the leading bytes and hands the image to TPeImage or TElfImage; each walks its own headers to a
 * byte range and passes it to FixedInfoInBlock, which skips the block header and key to the
 * aligned value. ReadFixedFileVersion then takes two words from that value, and any read that
 * falls outside the image ends the walk with no result.
 */
#include "support/qvFileVersionImage.h"

#include "platform/HostFiles.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool TImageInMemory::ReadAt(uint64_t offset, void* buffer, size_t count) const {
    // Written as two tests so that offset + count is never computed: with 10 bytes, offset 8 and
    // count 4 fail because 4 > 10 - 8, while offset 11 fails on the first test before the
    // subtraction could wrap.
    if (offset > FBytes.size() || count > FBytes.size() - offset)
        return false;
    std::memcpy(buffer, FBytes.data() + offset, count);
    return true;
}

// A failed open or stat leaves FHandle at -1, so IsOpen is false and ReadAt refuses every call;
// the size is taken once here, and later reads are checked against it rather than against the file
// as it is then.
TImageFile::TImageFile(const std::string& hostPath) {
    FHandle = platform::OpenHostFile(hostPath, O_RDONLY);
    if (FHandle < 0)
        return;
    struct stat info {};
    if (::fstat(FHandle, &info) != 0) {
        ::close(FHandle);
        FHandle = -1;
        return;
    }
    FSize = static_cast<uint64_t>(info.st_size);
}

TImageFile::~TImageFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

bool TImageFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
    if (FHandle < 0 || offset > FSize || count > FSize - offset)
        return false;
    size_t done = 0;
    // A read may return fewer bytes than asked, so the loop repeats at the advanced offset until
    // all count bytes are in; a result of zero or less fails the whole read instead of looping
    // forever.
    while (done < count) {
        const ssize_t got = platform::ReadHostFd(FHandle, static_cast<char*>(buffer) + done,
                                                 count - done, static_cast<off_t>(offset + done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

namespace {

// Little- or big-endian integer fields, read through the bounds checks of the image.
class TFieldReader {
public:
    TFieldReader(const TImageBytes& image, bool bigEndian) : FImage(image), FBigEndian(bigEndian) {}

    bool Bytes(uint64_t offset, void* buffer, size_t count) const {
        return FImage.ReadAt(offset, buffer, count);
    }
    // Assembles width bytes into a number: byte k of a little-endian field goes to bits 8k, and a
    // big-endian field takes its bytes from the end, so bytes 12 34 read as 0x3412 little-endian
    // and 0x1234 big-endian. A width above 8 fails before it could overrun the local buffer.
    std::optional<uint64_t> Unsigned(uint64_t offset, size_t width) const {
        uint8_t bytes[8];
        if (width > sizeof bytes || !FImage.ReadAt(offset, bytes, width))
            return std::nullopt;
        uint64_t value = 0;
        for (size_t k = 0; k < width; ++k)
            value |= static_cast<uint64_t>(bytes[FBigEndian ? width - 1 - k : k]) << (8 * k);
        return value;
    }
    std::optional<uint32_t> U16(uint64_t offset) const { return Narrow<uint32_t>(offset, 2); }
    std::optional<uint32_t> U32(uint64_t offset) const { return Narrow<uint32_t>(offset, 4); }
    std::optional<uint64_t> U64(uint64_t offset) const { return Unsigned(offset, 8); }
    uint64_t Size() const { return FImage.Size(); }

private:
    template <typename T> std::optional<T> Narrow(uint64_t offset, size_t width) const {
        const auto value = Unsigned(offset, width);
        if (!value)
            return std::nullopt;
        return static_cast<T>(*value);
    }

    // Held by reference: the reader must not outlive the image it was built on.
    const TImageBytes& FImage;
    bool FBigEndian;
};

// A byte range of the image that holds a version block.
struct TRange {
    uint64_t Offset;
    uint64_t Size;
};

constexpr size_t kFixedFileInfoSize = 52;
constexpr size_t kVersionBlockHeaderSize = 6; // wLength, wValueLength, wType

// The fixed file information is the root block's value: after the header and the key (UTF-16,
// NUL-terminated), aligned to 32 bits from the block's start. A root block without a value has
// none.
std::optional<uint64_t> FixedInfoInBlock(const TFieldReader& image, TRange block) {
    // Headers may claim data beyond the end of a cut file.
    if (block.Offset > image.Size() || block.Size > image.Size() - block.Offset ||
        block.Size < kVersionBlockHeaderSize)
        return std::nullopt;
    const auto valueLength = image.U16(block.Offset + 2);
    if (!valueLength || *valueLength == 0)
        return std::nullopt;
    // Scans the key one UTF-16 unit at a time from just past the 6-byte header, failing if the
    // block ends first; when the loop breaks, at is the offset of the NUL unit.
    uint64_t at = kVersionBlockHeaderSize;
    for (;; at += 2) {
        if (at + 2 > block.Size)
            return std::nullopt;
        const auto unit = image.U16(block.Offset + at);
        if (!unit)
            return std::nullopt;
        if (*unit == 0)
            break;
    }
    // Rounds the offset just past the NUL up to a multiple of 4: for a 15-character key the NUL
    // sits at 6 + 30 = 36, so the value starts at (36 + 2 + 3) & ~3 = 40.
    const uint64_t valueStart = (at + 2 + 3) & ~uint64_t{3};
    // The value must hold the whole 52-byte fixed information, not only the two version words read
    // later.
    if (valueStart > block.Size || block.Size - valueStart < kFixedFileInfoSize)
        return std::nullopt;
    return block.Offset + valueStart;
}

// ---- PE32 / PE32+ ----

constexpr uint32_t kResourceTypeVersion = 16;
constexpr uint32_t kVersionInfoId = 1;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kResourceDirectoryIndex = 2;

// Locate needs ReadHeaders to run first: FileOffset and FindEntry rely on the resource address and
// section table it stores, and VersionResource then descends the resource tree by type, name and
// language.
class TPeImage {
public:
    explicit TPeImage(const TImageBytes& image) : FFields(image, false) {}

    std::optional<uint64_t> Locate() {
        if (!ReadHeaders())
            return std::nullopt;
        const auto block = VersionResource();
        if (!block)
            return std::nullopt;
        return FixedInfoInBlock(FFields, *block);
    }

private:
    bool ReadHeaders() {
        // Offset 0x3C holds the file offset of the PE signature; the COFF header follows it, with
        // the section count at +2 and the optional header's size at +16, and the optional header
        // starts 20 bytes in.
        const auto peOffset = FFields.U32(0x3C);
        uint8_t signature[4];
        if (!peOffset || !FFields.Bytes(*peOffset, signature, 4) ||
            std::memcmp(signature, "PE\0\0", 4) != 0)
            return false;
        const uint64_t coff = *peOffset + 4ull;
        const auto sections = FFields.U16(coff + 2);
        const auto optionalSize = FFields.U16(coff + 16);
        const uint64_t optional = coff + 20;
        const auto magic = FFields.U16(optional);
        if (!sections || !optionalSize || !magic)
            return false;
        uint64_t countAt = 0;
        if (*magic == 0x10B)
            countAt = 92;
        else if (*magic == 0x20B)
            countAt = 108;
        else
            return false;
        // Each 8-byte directory entry follows the 4-byte count, so for a PE32 header the resource
        // entry (index 2) is at 92 + 4 + 16 = 112; the count must include index 2 and the optional
        // header's size must reach past the entry.
        const uint64_t directoryAt = countAt + 4 + kResourceDirectoryIndex * 8;
        const auto directoryCount = FFields.U32(optional + countAt);
        if (!directoryCount || *directoryCount <= kResourceDirectoryIndex ||
            directoryAt + 8 > *optionalSize)
            return false;
        const auto resourceRva = FFields.U32(optional + directoryAt);
        if (!resourceRva || *resourceRva == 0)
            return false;
        FResourceRva = *resourceRva;
        // The section table starts right after the optional header, at the size the COFF header
        // states rather than at a fixed length.
        FSectionTable = optional + *optionalSize;
        FSectionCount = *sections;
        return true;
    }

    // The file offset of `length` bytes at an address of the loaded image, when they lie within
    // the file data of one section.
    std::optional<uint64_t> FileOffset(uint64_t rva, uint64_t length) const {
        // Finds the section whose raw data contains rva, tested as rva - address < rawSize so
        // nothing is added: address 0x1000, raw size 0x200 and rva 0x1010 give rawPointer + 0x10.
        // A range that starts in a section but runs past its raw data fails rather than trying
        // another section, and one unreadable header fails the whole search.
        for (uint32_t k = 0; k < FSectionCount; ++k) {
            const uint64_t header = FSectionTable + uint64_t{k} * kSectionHeaderSize;
            const auto address = FFields.U32(header + 12);
            const auto rawSize = FFields.U32(header + 16);
            const auto rawPointer = FFields.U32(header + 20);
            if (!address || !rawSize || !rawPointer)
                return std::nullopt;
            if (rva < *address || rva - *address >= *rawSize)
                continue;
            const uint64_t inSection = rva - *address;
            if (length > *rawSize - inSection)
                return std::nullopt;
            return *rawPointer + inSection;
        }
        return std::nullopt;
    }

    // One entry of a resource directory: its id field and the offset field.
    struct TEntry {
        uint32_t Name;
        uint32_t Target;
    };

    // The entry of the directory at `directory` (an offset into the resource section) that
    // `accept` takes, preferring one whose id is `preferredId`.
    template <typename Accept>
    std::optional<TEntry> FindEntry(uint32_t directory, std::optional<uint32_t> preferredId,
                                    Accept accept) const {
        // A directory's header is 16 bytes, with the named and id entry counts at 12 and 14; its
        // 8-byte entries follow directly, and all of them must lie in one section.
        const auto at = FileOffset(uint64_t{FResourceRva} + directory, 16);
        if (!at)
            return std::nullopt;
        const auto named = FFields.U16(*at + 12);
        const auto ids = FFields.U16(*at + 14);
        if (!named || !ids)
            return std::nullopt;
        const uint32_t count = *named + *ids;
        const auto entries = FileOffset(uint64_t{FResourceRva} + directory + 16, count * 8ull);
        if (!entries)
            return std::nullopt;
        // With no preferred id, the first accepted entry returns at once; with one, an exact match
        // returns at once, and otherwise the first accepted entry seen is kept as the fallback.
        std::optional<TEntry> first;
        for (uint32_t k = 0; k < count; ++k) {
            const auto name = FFields.U32(*entries + k * 8ull);
            const auto target = FFields.U32(*entries + k * 8ull + 4);
            if (!name || !target)
                return std::nullopt;
            const TEntry entry{*name, *target};
            if (!accept(entry))
                continue;
            if (!preferredId || entry.Name == *preferredId)
                return entry;
            if (!first)
                first = entry;
        }
        return first;
    }

    // RT_VERSION, then its version-info entry (id 1, else the first), then its first language.
    std::optional<TRange> VersionResource() const {
        // A set high bit in the offset field marks a subdirectory, and masking it off gives that
        // subdirectory's offset within the resource section.
        const auto isDirectory = [](const TEntry& e) { return (e.Target & kHighBit) != 0; };
        const auto type = FindEntry(0, std::nullopt, [&](const TEntry& e) {
            return isDirectory(e) && e.Name == kResourceTypeVersion;
        });
        if (!type)
            return std::nullopt;
        const auto name = FindEntry(type->Target & ~kHighBit, kVersionInfoId, isDirectory);
        if (!name)
            return std::nullopt;
        const auto language = FindEntry(name->Target & ~kHighBit, std::nullopt,
                                        [&](const TEntry& e) { return !isDirectory(e); });
        if (!language)
            return std::nullopt;
        // The leaf points at a 16-byte data entry whose first two words are the data's address and
        // size; that address is an image address, not a resource-section offset, so it goes
        // through FileOffset on its own.
        const auto dataEntry = FileOffset(uint64_t{FResourceRva} + language->Target, 16);
        if (!dataEntry)
            return std::nullopt;
        const auto dataRva = FFields.U32(*dataEntry);
        const auto dataSize = FFields.U32(*dataEntry + 4);
        if (!dataRva || !dataSize)
            return std::nullopt;
        const auto data = FileOffset(*dataRva, *dataSize);
        if (!data)
            return std::nullopt;
        return TRange{*data, *dataSize};
    }

    TFieldReader FFields;
    uint32_t FResourceRva = 0;
    uint64_t FSectionTable = 0;
    uint32_t FSectionCount = 0;
};

// ---- ELF ----

constexpr uint32_t kSectionNoBits = 8;
constexpr uint32_t kSectionIndexEscape = 0xFFFF;

// Finds the section named ElfVersionSection through the section header table and its section-name
// table, with field widths set by the file's class and byte order by its data encoding.
class TElfImage {
public:
    TElfImage(const TImageBytes& image, bool is64, bool bigEndian)
        : FFields(image, bigEndian), F64(is64) {}

    std::optional<uint64_t> Locate() {
        if (!ReadHeader())
            return std::nullopt;
        const auto names = Section(FNamesIndex);
        // A section of type kSectionNoBits has no bytes in the file, so neither a names section
        // nor a candidate of that type can be read.
        if (!names || names->Type == kSectionNoBits)
            return std::nullopt;
        for (uint64_t k = 0; k < FCount; ++k) {
            const auto section = Section(k);
            if (!section)
                return std::nullopt;
            if (section->Type != kSectionNoBits && HasName(*names, section->Name))
                return FixedInfoInBlock(FFields, {section->Offset, section->Size});
        }
        return std::nullopt;
    }

private:
    struct TSection {
        uint32_t Name;
        uint32_t Type;
        uint64_t Offset;
        uint64_t Size;
        uint32_t Link;
    };

    // Address and offset fields are 8 bytes wide in a 64-bit file and 4 in a 32-bit one.
    std::optional<uint64_t> Word(uint64_t offset) const {
        return F64 ? FFields.U64(offset) : FFields.Unsigned(offset, 4);
    }

    bool ReadHeader() {
        // The header fields lie at different offsets in the two classes. An entry size below 64 or
        // 40 bytes is refused, which keeps each entry's fields from overlapping the next entry and
        // keeps the division below from seeing zero.
        const auto tableAt = Word(F64 ? 0x28 : 0x20);
        const auto entrySize = FFields.U16(F64 ? 0x3A : 0x2E);
        const auto count = FFields.U16(F64 ? 0x3C : 0x30);
        const auto namesIndex = FFields.U16(F64 ? 0x3E : 0x32);
        if (!tableAt || !entrySize || !count || !namesIndex || *tableAt == 0 ||
            *entrySize < (F64 ? 64u : 40u))
            return false;
        FTable = *tableAt;
        FEntrySize = *entrySize;
        FCount = *count;
        FNamesIndex = *namesIndex;
        // Large counts and indexes live in the first section header.
        if (FCount == 0 || FNamesIndex == kSectionIndexEscape) {
            const auto first = Section(0);
            if (!first)
                return false;
            if (FCount == 0)
                FCount = first->Size;
            if (FNamesIndex == kSectionIndexEscape)
                FNamesIndex = first->Link;
        }
        // No more headers than the file can hold.
        if (FTable > FFields.Size())
            return false;
        // Caps the count at the headers that fit between the table and the end of the file: a
        // 1000-byte file with the table at 800 and 64-byte entries keeps at most (1000 - 800) / 64
        // = 3, so a huge claimed count cannot drive a long loop.
        FCount = std::min(FCount, (FFields.Size() - FTable) / FEntrySize);
        return FNamesIndex < FCount;
    }

    std::optional<TSection> Section(uint64_t index) const {
        const uint64_t at = FTable + index * FEntrySize;
        const auto name = FFields.U32(at);
        const auto type = FFields.U32(at + 4);
        const auto offset = Word(at + (F64 ? 0x18 : 0x10));
        const auto size = Word(at + (F64 ? 0x20 : 0x14));
        const auto link = FFields.U32(at + (F64 ? 0x28 : 0x18));
        if (!name || !type || !offset || !size || !link)
            return std::nullopt;
        return TSection{*name, *type, *offset, *size, *link};
    }

    // Compares the name together with its terminating NUL, so a longer name with the same start
    // does not match; the length check keeps the read inside the names section.
    bool HasName(const TSection& names, uint32_t nameOffset) const {
        const size_t length = ElfVersionSection.size() + 1;
        if (nameOffset > names.Size || length > names.Size - nameOffset)
            return false;
        char text[32];
        static_assert(ElfVersionSection.size() < sizeof text);
        return FFields.Bytes(names.Offset + nameOffset, text, length) &&
               std::memcmp(text, ElfVersionSection.data(), ElfVersionSection.size()) == 0 &&
               text[ElfVersionSection.size()] == '\0';
    }

    TFieldReader FFields;
    bool F64;
    uint64_t FTable = 0;
    uint64_t FEntrySize = 0;
    uint64_t FCount = 0;
    uint64_t FNamesIndex = 0;
};

} // namespace

// Only two bytes are needed to recognise MZ, so the PE test also works on images shorter than six
// bytes. An ELF file must then have class byte 1 (32-bit) or 2 (64-bit) and data byte 1
// (little-endian) or 2 (big-endian), and any other value is refused.
std::optional<uint64_t> LocateFixedFileInfo(const TImageBytes& image) {
    uint8_t magic[6];
    if (!image.ReadAt(0, magic, 2))
        return std::nullopt;
    if (magic[0] == 'M' && magic[1] == 'Z')
        return TPeImage(image).Locate();
    if (!image.ReadAt(0, magic, 6) || std::memcmp(magic,
                                                  "\x7F"
                                                  "ELF",
                                                  4) != 0)
        return std::nullopt;
    const bool is64 = magic[4] == 2;
    const bool bigEndian = magic[5] == 2;
    if ((magic[4] != 1 && !is64) || (magic[5] != 1 && !bigEndian))
        return std::nullopt;
    return TElfImage(image, is64, bigEndian).Locate();
}

std::optional<TFixedFileVersion> ReadFixedFileVersion(const TImageBytes& image) {
    const auto at = LocateFixedFileInfo(image);
    if (!at)
        return std::nullopt;
    // The version block itself is little-endian in every image.
    const TFieldReader block(image, false);
    // The file version words lie at offsets 8 and 12 of the fixed information, the most
    // significant word first.
    const auto ms = block.U32(*at + 8);
    const auto ls = block.U32(*at + 12);
    if (!ms || !ls)
        return std::nullopt;
    return TFixedFileVersion{*ms, *ls};
}
