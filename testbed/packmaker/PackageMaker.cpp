/*
 * Builds test archives in memory and writes them to host files. MakeMemberData turns Stored and
 * Compressed members into a body plus marker enciphered with the passphrase. MakeTar then has
 * libarchive write a ustar archive into a string through a callback. MakeSparseTar and MakePaxTar
 * assemble tar blocks by hand from MakeHeader, PutNumber and PadToBlock. BZip2OfZeros compresses
 * zeros once and splices copies of that block's bits into a new bzip2 stream with a recomputed
 * stream CRC. WriteHostFile writes to a temporary name and renames it into place.
 */
#include "testbed/packmaker/PackageMaker.h"

#include "support/uEncipheredMember.h"
#include "support/uMarkedPayload.h"

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace testbed {

TPackageMember StoredMember(std::string name, std::string content) {
    return {std::move(name), std::move(content), TMemberForm::Stored};
}

TPackageMember CompressedMember(std::string name, std::string content) {
    return {std::move(name), std::move(content), TMemberForm::Compressed};
}

TPackageMember RawMember(std::string name, std::string bytes) {
    return {std::move(name), std::move(bytes), TMemberForm::Raw};
}

std::string CompressBZip2(std::string_view content, int blockSize100k) {
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, blockSize100k, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 compressor could not be set up");
    std::string out;
    stream.next_in = const_cast<char*>(content.data());
    stream.avail_in = static_cast<unsigned>(content.size());
    int code = BZ_RUN_OK;
    // Each round adds 1 MiB of room, lets BZ_FINISH fill it and trims the unused tail.
    // BZ_FINISH_OK means output is still pending, so the loop ends on BZ_STREAM_END or on an error
    // code.
    do {
        const size_t used = out.size();
        out.resize(used + 1024 * 1024);
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<unsigned>(out.size() - used);
        code = BZ2_bzCompress(&stream, BZ_FINISH);
        out.resize(out.size() - stream.avail_out);
    } while (code == BZ_FINISH_OK);
    BZ2_bzCompressEnd(&stream);
    if (code != BZ_STREAM_END)
        throw std::runtime_error("bzip2 compression failed");
    return out;
}

std::string MakeStoredPayload(std::string_view content) {
    std::string payload(content);
    payload += StoredPayloadMarker;
    return payload;
}

std::string MakeCompressedPayload(std::string_view content, std::string_view marker,
                                  int blockSize100k) {
    // The marker is what tells readers the body is compressed, so it must have PayloadMarkerSize
    // bytes and differ from the stored marker.
    if (marker.size() != PayloadMarkerSize || marker == StoredPayloadMarker)
        throw std::invalid_argument("a compressed body needs a 3-byte marker other than NCO");
    return CompressBZip2(content, blockSize100k) + std::string(marker);
}

std::string MakeMemberData(const TPackageMember& member, std::string_view passphrase) {
    switch (member.Form) {
    case TMemberForm::Stored:
        return CipherMemberBytes(MakeStoredPayload(member.Content), passphrase);
    case TMemberForm::Compressed:
        return CipherMemberBytes(MakeCompressedPayload(member.Content, member.Marker), passphrase);
    case TMemberForm::Raw:
        return member.Content;
    case TMemberForm::Directory:
        return {};
    }
    return {};
}

namespace {

struct TArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct TEntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive write callback. The client pointer is the output string, and returning the full
// length reports every byte as taken.
la_ssize_t AppendToString(archive*, void* client, const void* buffer, size_t length) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

void Check(archive* a, int code, const std::string& what) {
    // Codes at or above ARCHIVE_WARN pass, so warnings are ignored; ARCHIVE_FAILED and
    // ARCHIVE_FATAL throw with libarchive's message.
    if (code < ARCHIVE_WARN)
        throw std::runtime_error(what + ": " + archive_error_string(a));
}

void WriteMember(archive* a, const TPackageMember& member, std::string_view passphrase) {
    // The data is made before the header because the header must carry its exact size.
    const std::string data = MakeMemberData(member, passphrase);
    std::unique_ptr<archive_entry, TEntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), member.Name.c_str());
    const bool folder = member.Form == TMemberForm::Directory;
    archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), folder ? 0755 : 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    // A fixed time keeps the archives reproducible.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    Check(a, archive_write_header(a, entry.get()), "member " + member.Name);
    // A directory has no data to write. A short count from archive_write_data is treated as a
    // failure.
    if (!data.empty() &&
        archive_write_data(a, data.data(), data.size()) != static_cast<la_ssize_t>(data.size()))
        throw std::runtime_error("member " + member.Name + ": " + archive_error_string(a));
}

} // namespace

std::string MakeTar(const std::vector<TPackageMember>& members, std::string_view passphrase) {
    // Declared before the archive so it outlives it. On an exception the archive is freed first,
    // and freeing an unclosed archive can still flush into this string.
    std::string bytes;
    std::unique_ptr<archive, TArchiveDeleter> a(archive_write_new());
    Check(a.get(), archive_write_set_format_ustar(a.get()), "tar format");
    Check(a.get(), archive_write_open(a.get(), &bytes, nullptr, AppendToString, nullptr),
          "tar archive");
    for (const auto& member : members)
        WriteMember(a.get(), member, passphrase);
    // Closing writes the end-of-archive blocks and flushes the final block through the callback,
    // so bytes is complete only afterwards.
    Check(a.get(), archive_write_close(a.get()), "tar archive");
    return bytes;
}

namespace {

constexpr size_t TarBlock = 512;

// A numeric header field: octal digits and a NUL where they fit, else the base-256 form.
void PutNumber(char* field, size_t length, uint64_t value) {
    // Octal fits when the value is below 8 to the power length minus 1. A 12-byte field takes 11
    // digits, so it holds values below 8589934592.
    if (value < (uint64_t{1} << (3 * (length - 1)))) {
        // Digits fill from the right, and once value is exhausted the rest are '0'. So 0644 in an
        // 8-byte field becomes "0000644" followed by a NUL.
        for (size_t k = length - 1; k-- > 0; value >>= 3)
            field[k] = static_cast<char>('0' + (value & 7));
        field[length - 1] = '\0';
        return;
    }
    // Otherwise the value is stored big-endian from byte 1 onward, and byte 0 gets 0x80, the GNU
    // base-256 flag.
    for (size_t k = length; k-- > 1; value >>= 8)
        field[k] = static_cast<char>(value & 0xFF);
    field[0] = static_cast<char>(0x80);
}

void PadToBlock(std::string& bytes) {
    bytes.append((TarBlock - bytes.size() % TarBlock) % TarBlock, '\0');
}

} // namespace

namespace {

enum class THeaderMagic { Ustar, Gnu };

// A tar header block of a member with its checksum filled in; `extra` fills in more fields first.
std::string MakeHeader(const std::string& name, uint64_t size, char type, THeaderMagic magic,
                       const std::function<void(char*)>& extra = {}) {
    if (name.size() >= 100)
        throw std::invalid_argument("a short name is expected: " + name);
    std::string header(TarBlock, '\0');
    char* h = header.data();
    name.copy(h, name.size());
    // Mode, uid, gid, size and mtime go at their ustar offsets. A size of 8 GiB or more falls to
    // base-256 in PutNumber.
    PutNumber(h + 100, 8, 0644);
    PutNumber(h + 108, 8, 0);
    PutNumber(h + 116, 8, 0);
    PutNumber(h + 124, 12, size);
    PutNumber(h + 136, 12, 1700000000);
    h[156] = type;
    std::memcpy(h + 257, magic == THeaderMagic::Gnu ? "ustar  " : "ustar\00000", 8);
    if (extra)
        extra(h);
    // The checksum is taken with its own field counted as eight spaces, and only after extra has
    // written its fields, so those are counted too.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (const char c : header)
        sum += static_cast<unsigned char>(c);
    // Six octal digits and a NUL fill the first seven bytes, and the eighth stays a space. The
    // largest possible sum, 512 times 255 = 130560, always fits.
    PutNumber(h + 148, 7, sum);
    return header;
}

std::string EndOfArchive() {
    return std::string(2 * TarBlock, '\0');
}

// One pax record: "<length> <key>=<value>\n", the length counting itself.
std::string PaxRecord(const std::string& key, const std::string& value) {
    // The space, '=' and newline add 3. Example: "path" and "a.txt" give rest 12; a length of 13
    // would total 14, while 14 totals 14, so the record is "14 path=a.txt\n".
    const size_t rest = key.size() + value.size() + 3;
    size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length)
        ++length;
    return std::to_string(length) + " " + key + "=" + value + "\n";
}

} // namespace

std::string MakeSparseTar(const std::string& name, uint64_t declaredSize,
                          const std::vector<TSparseRegion>& regions) {
    constexpr size_t MaxRegions = 4; // those the header itself holds
    if (regions.size() > MaxRegions)
        throw std::invalid_argument("a sparse member takes up to 4 regions");
    uint64_t stored = 0;
    for (const auto& region : regions)
        stored += region.Bytes.size();
    // The size field counts only the stored region bytes; declaredSize goes to the real-size field
    // at 483.
    std::string tar = MakeHeader(name, stored, 'S', THeaderMagic::Gnu, [&](char* h) {
        for (size_t k = 0; k < regions.size(); ++k) {
            // From offset 386 each entry takes 24 bytes: a 12-byte offset, then a 12-byte length.
            PutNumber(h + 386 + 24 * k, 12, regions[k].Offset);
            PutNumber(h + 386 + 24 * k + 12, 12, regions[k].Bytes.size());
        }
        PutNumber(h + 483, 12, declaredSize);
    });
    for (const auto& region : regions)
        tar += region.Bytes;
    PadToBlock(tar);
    return tar + EndOfArchive();
}

std::string MakePaxTar(const std::vector<TPackageMember>& members) {
    std::string tar;
    for (const auto& member : members) {
        // Each member becomes an 'x' extended header whose single record holds the full path, then
        // an ordinary '0' header with the content. Form is not consulted.
        const std::string records = PaxRecord("path", member.Name);
        tar += MakeHeader("PaxHeader", records.size(), 'x', THeaderMagic::Ustar) + records;
        PadToBlock(tar);
        // The plain header carries the name as far as ASCII goes, as pax writers do.
        std::string plain;
        // Each byte from 0x80 up becomes '_', so a two-byte UTF-8 character gives "__". MakeHeader
        // still refuses a result of 100 bytes or more.
        for (const char c : member.Name)
            plain += static_cast<unsigned char>(c) < 0x80 ? c : '_';
        tar += MakeHeader(plain, member.Content.size(), '0', THeaderMagic::Ustar) + member.Content;
        PadToBlock(tar);
    }
    return tar + EndOfArchive();
}

namespace {

// The bits of a bzip2 stream, most significant first.
class TBitReader {
public:
    explicit TBitReader(std::string_view bytes) : FBytes(bytes) {}
    uint64_t Bits() const { return FBytes.size() * 8; }
    // Reads count bits, at most 64, starting at bit position at. The caller keeps at + count
    // within Bits().
    uint64_t Take(uint64_t at, unsigned count) const {
        uint64_t value = 0;
        for (unsigned k = 0; k < count; ++k, ++at)
            value = value << 1 | ((static_cast<unsigned char>(FBytes[at / 8]) >> (7 - at % 8)) & 1);
        return value;
    }

private:
    std::string_view FBytes;
};

class TBitWriter {
public:
    // Writes the low count bits of value, most significant first, opening a zero byte at each byte
    // boundary, so a partial last byte is zero-padded.
    void Put(uint64_t value, unsigned count) {
        while (count-- > 0) {
            if (FUsed % 8 == 0)
                FBytes.push_back('\0');
            if ((value >> count) & 1)
                FBytes.back() = static_cast<char>(FBytes.back() | (0x80 >> (FUsed % 8)));
            ++FUsed;
        }
    }
    std::string Bytes() && { return std::move(FBytes); }

private:
    std::string FBytes;
    uint64_t FUsed = 0;
};

constexpr uint64_t EndOfStreamMagic = 0x177245385090;
constexpr unsigned HeaderBits = 32; // "BZh" and the block size digit

// The one block of a single-block stream: its bits and its CRC.
struct TCompressedBlock {
    std::string Stream;
    uint64_t FirstBit = HeaderBits;
    uint64_t EndBit = 0;
    uint32_t Crc = 0;
};

TCompressedBlock SingleBlockOfZeros(uint64_t size) {
    TCompressedBlock block;
    block.Stream = CompressBZip2(std::string(size, '\0'));
    const TBitReader bits(block.Stream);
    // The block's 32-bit CRC follows the 32-bit header and the 48-bit block magic. The search
    // below steps back one bit at a time from 80 bits before the end, since the mark, its CRC and
    // up to 7 padding bits need not be byte aligned.
    block.Crc = static_cast<uint32_t>(bits.Take(HeaderBits + 48, 32));
    // The end mark follows the block; the stream's CRC, the block's own, follows the mark.
    for (uint64_t at = bits.Bits() - 80; at > HeaderBits; --at)
        if (bits.Take(at, 48) == EndOfStreamMagic && bits.Take(at + 48, 32) == block.Crc) {
            block.EndBit = at;
            return block;
        }
    throw std::runtime_error("bzip2 stream of one block expected");
}

} // namespace

std::string BZip2OfZeros(uint64_t size) {
    // Well below what one block of zeros holds after bzip2's first run-length step.
    constexpr uint64_t BlockContent = 40'000'000;
    if (size == 0)
        return CompressBZip2("");
    std::vector<std::pair<TCompressedBlock, uint64_t>> blocks; // block, copies
    // Example: 100,000,000 bytes give two copies of a 40,000,000-byte block, then one
    // 20,000,000-byte block.
    if (size / BlockContent > 0)
        blocks.emplace_back(SingleBlockOfZeros(BlockContent), size / BlockContent);
    if (size % BlockContent > 0)
        blocks.emplace_back(SingleBlockOfZeros(size % BlockContent), 1);
    TBitWriter out;
    out.Put(0x425A6839, 32); // "BZh9"
    uint32_t combined = 0;
    for (const auto& [block, copies] : blocks) {
        const TBitReader bits(block.Stream);
        for (uint64_t copy = 0; copy < copies; ++copy) {
            // Bits are copied in chunks of up to 32 from FirstBit to EndBit, so a block needs no
            // byte alignment in the output.
            for (uint64_t at = block.FirstBit; at < block.EndBit;) {
                const auto count = static_cast<unsigned>(std::min<uint64_t>(32, block.EndBit - at));
                out.Put(bits.Take(at, count), count);
                at += count;
            }
            // For each copy, the stream CRC is rotated left one bit and the block CRC is XORed in,
            // following the bzip2 combination rule.
            combined = ((combined << 1) | (combined >> 31)) ^ block.Crc;
        }
    }
    out.Put(EndOfStreamMagic, 48);
    out.Put(combined, 32);
    return std::move(out).Bytes();
}

std::string MakeBZip2BombMember(uint64_t size, std::string_view passphrase,
                                std::string_view marker) {
    return CipherMemberBytes(BZip2OfZeros(size) + std::string(marker), passphrase);
}

std::string ReadHostFile(const std::filesystem::path& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + hostPath.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + hostPath.string());
    return bytes;
}

void WriteHostFile(const std::filesystem::path& hostPath, std::string_view bytes) {
    auto temporary = hostPath;
    temporary += ".part-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes, so a failed write or flush shows in the stream state before the check.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + hostPath.string());
        }
    }
    // Until this rename the target keeps its previous content; any existing file is replaced.
    std::filesystem::rename(temporary, hostPath);
}

void WriteTar(const std::filesystem::path& hostPath, const std::vector<TPackageMember>& members,
              std::string_view passphrase) {
    WriteHostFile(hostPath, MakeTar(members, passphrase));
}

} // namespace testbed
