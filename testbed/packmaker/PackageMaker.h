// Makes what the suite reads from packages and installations: tar archives whose members are
// enciphered marked payloads (registration records in xml.tar, client-carrying packages), plain
// tar containers, and members of any raw bytes for damaged-input tests. Paths are host paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testbed {

// The marker this maker puts on compressed bodies; the readers take any marker but "NCO".
inline constexpr std::string_view CompressedPayloadMarker = "BZ2";

enum class TMemberForm {
    Stored,     // enciphered marked payload, body stored ("NCO")
    Compressed, // enciphered marked payload, body one bzip2 stream
    Raw,        // the bytes of Content as they are (container members, damaged members)
    Directory,  // a folder entry without data
};

struct TPackageMember {
    std::string Name; // the stored name, exactly as the tar header holds it
    std::string Content;
    TMemberForm Form = TMemberForm::Compressed;
    std::string Marker = std::string(CompressedPayloadMarker); // for Compressed only
};

TPackageMember StoredMember(std::string name, std::string content);
TPackageMember CompressedMember(std::string name, std::string content);
TPackageMember RawMember(std::string name, std::string bytes);

// One bzip2 stream of the content (libbz2, block size 1 to 9 hundred kilobytes).
std::string CompressBZip2(std::string_view content, int blockSize100k = 9);
// Body and marker, not enciphered.
std::string MakeStoredPayload(std::string_view content);
std::string MakeCompressedPayload(std::string_view content,
                                  std::string_view marker = CompressedPayloadMarker,
                                  int blockSize100k = 9);
// The member's data as it goes into the archive.
std::string MakeMemberData(const TPackageMember& member, std::string_view passphrase);

// A ustar archive of the members, in the order given. Throws std::runtime_error on a name the
// ustar layout cannot hold.
std::string MakeTar(const std::vector<TPackageMember>& members, std::string_view passphrase);
// The same archive written to a file: made beside it and renamed into place, so a failure leaves
// no half-written archive.
void WriteTar(const std::filesystem::path& hostPath, const std::vector<TPackageMember>& members,
              std::string_view passphrase);

// One region of a sparse member's data: `Bytes` stand at `Offset` of the member's content.
struct TSparseRegion {
    uint64_t Offset = 0;
    std::string Bytes;
};

// A GNU tar archive of one sparse member: its content is `declaredSize` bytes long, holes
// everywhere but the regions (in ascending order, not overlapping). Only the regions' bytes are
// stored, so a member may claim far more than the archive holds.
std::string MakeSparseTar(const std::string& name, uint64_t declaredSize,
                          const std::vector<TSparseRegion>& regions);

// A pax archive of raw members whose names are given in UTF-8 and stored in the pax header.
std::string MakePaxTar(const std::vector<TPackageMember>& members);

// One bzip2 stream of `size` zero bytes, made of copies of one compressed block, so that
// gigabytes take a few kilobytes and are made at once.
std::string BZip2OfZeros(uint64_t size);
// An enciphered marked payload whose compressed body expands to `size` zero bytes.
std::string MakeBZip2BombMember(uint64_t size, std::string_view passphrase,
                                std::string_view marker = CompressedPayloadMarker);

// Whole files, for the tool and for tests.
std::string ReadHostFile(const std::filesystem::path& hostPath);
void WriteHostFile(const std::filesystem::path& hostPath, std::string_view bytes);

} // namespace testbed
