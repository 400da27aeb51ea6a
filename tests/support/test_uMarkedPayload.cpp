/*
 * Tests UnpackMarkedPayload, which reads a whole source stream whose last three bytes are a
 * marker. Exactly "NCO" means the bytes before it are the content as stored; any other three bytes
 * mean they are one bzip2 stream to decompress. The in-memory form returns a memory stream at
 * position 0, and the streamed form hands the content to a sink in pieces of at most 65536 bytes.
 * Whatever the source's position, success or a decompression error leaves the source's bytes
 * unchanged and its position at the end, while a payload shorter than its marker leaves the
 * position where it was.
 */
#include "support/uMarkedPayload.h"

#include "PayloadTestSupport.h"
#include "support/uBZip2.h"
#include "testbed/packmaker/PackageMaker.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Exception;
using platform::TMemoryStream;
using platform::TStringStream;

using namespace veltrixtest;
using testbed::CompressBZip2;

namespace {

// A source stream holding a payload, standing where the test puts it.
struct TSource {
    // A negative position, the default, puts the stream halfway: "xyzNCO" of size 6 starts at
    // position 3.
    explicit TSource(std::string payload, int64_t position = -1) : Bytes(std::move(payload)) {
        Stream.Memory() = Bytes;
        Stream.SetPosition(position < 0 ? static_cast<int64_t>(Bytes.size()) / 2 : position);
    }
    TMemoryStream Stream;
    std::string Bytes;
};

std::string Unpack(TSource& source) {
    return UnpackMarkedPayload(source.Stream)->Memory();
}

// The bzip2 library's code carried by the error of a payload that does not unpack.
int DecompressionErrorCode(const std::string& payload) {
    TSource source(payload);
    try {
        UnpackMarkedPayload(source.Stream);
    } catch (const EBZCompressionError& e) {
        EXPECT_EQ(source.Stream.Memory(), payload) << "source restored after the error";
        EXPECT_EQ(source.Stream.GetPosition(), static_cast<int64_t>(payload.size()));
        const std::string text = e.Message();
        EXPECT_EQ(text.rfind("error ", 0), 0u) << text;
        // The message is "error " followed by the code, so six characters are cut and the rest
        // parsed: "error -5" gives -5.
        return std::stoi(text.substr(6));
    }
    ADD_FAILURE() << "no decompression error";
    return 0;
}

TEST(UnpackMarkedPayload, StoredBodyIsTheContent) {
    const std::string body = std::string("a\0b", 3) + ProgramLikeContent(200000);
    struct Case {
        std::string payload, content;
    } cases[] = {
        {"NCO", ""},
        {"xyzNCO", "xyz"},
        {"NCONCO", "NCO"},
        {body + "NCO", body},
    };
    // Only the last three bytes are the marker: "NCONCO" unpacks to "NCO", "NCO" alone to empty
    // content, and a body holding a zero byte comes back whole.
    for (const auto& c : cases) {
        TSource source(c.payload);
        const auto result = UnpackMarkedPayload(source.Stream);
        EXPECT_EQ(result->Memory(), c.content) << c.payload.size();
        EXPECT_EQ(result->GetPosition(), 0);
    }
}

TEST(UnpackMarkedPayload, AnyOtherMarkerMeansOneBzip2Stream) {
    const std::string content = ProgramLikeContent(5000);
    // The marker is compared exactly, so other letter cases and non-letter bytes all select
    // decompression.
    const std::string markers[] = {"BZ2",         "nco", "NCo", " NC", std::string("\0\0\0", 3),
                                   "\xFF\xFE\xFD"};
    for (const auto& marker : markers) {
        TSource source(CompressBZip2(content) + marker);
        EXPECT_EQ(Unpack(source), content) << ToHex(marker);
    }
}

// Content sizes around the 65535-byte appends, and bodies beyond one 65536-byte source read.
TEST(UnpackMarkedPayload, CompressedContentOfAnySizeComesOutWhole) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{65534}, size_t{65535}, size_t{65536},
                        size_t{2 * 65535}, size_t{1500000}, size_t{9u << 20}}) {
        const std::string content = ProgramLikeContent(size, static_cast<uint32_t>(size));
        TSource source(testbed::MakeCompressedPayload(content, "BZ2", 1));
        EXPECT_TRUE(Unpack(source) == content) << size;
    }
}

TEST(UnpackMarkedPayload, SourceIsGivenBackWholeAtItsEnd) {
    const std::string stored = "bodyNCO";
    const std::string compressed = testbed::MakeCompressedPayload("content");
    for (const auto& payload : {stored, compressed}) {
        // Starting at 0, inside, or at the end gives the same content and the same final position.
        for (int64_t position : {int64_t{0}, int64_t{3}, static_cast<int64_t>(payload.size())}) {
            TSource source(payload, position);
            Unpack(source);
            EXPECT_EQ(source.Stream.Memory(), payload);
            EXPECT_EQ(source.Stream.GetPosition(), static_cast<int64_t>(payload.size()));
        }
    }
}

TEST(UnpackMarkedPayload, PayloadShorterThanItsMarkerLeavesSourceUntouched) {
    for (std::string payload : {std::string(), std::string("N"), std::string("CO")}) {
        // A non-empty payload starts at position 1, so the final check tells an unmoved position
        // from one reset to 0.
        TSource source(payload, static_cast<int64_t>(payload.size() > 0 ? 1 : 0));
        const int64_t position = source.Stream.GetPosition();
        try {
            UnpackMarkedPayload(source.Stream);
            ADD_FAILURE() << "unpacked a payload of " << payload.size() << " bytes";
        } catch (const EMarkedPayloadError& e) {
            EXPECT_NE(e.Message().find("marked payload"), std::string::npos) << e.Message();
        }
        EXPECT_EQ(source.Stream.Memory(), payload);
        EXPECT_EQ(source.Stream.GetPosition(), position);
    }
}

// Damaged bodies raise the decompression error with the library's code, and the source is whole
// again afterwards (checked inside DecompressionErrorCode).
TEST(UnpackMarkedPayload, DamagedBodiesRaiseTheDecompressionErrorWithItsCode) {
    const std::string stream = CompressBZip2(ProgramLikeContent(300000), 1);
    std::string wrongBlockCrc = stream;
    // Byte 10 follows the 4-byte stream header and the 6-byte block magic (4 + 6 = 10), so it lies
    // in the block checksum.
    wrongBlockCrc[10] = static_cast<char>(wrongBlockCrc[10] ^ 0x01); // after "BZh1" and the magic
    std::string corruptBlock = stream;
    // Every bit of one byte a third of the way in is inverted.
    corruptBlock[stream.size() / 3] = static_cast<char>(~corruptBlock[stream.size() / 3]);
    struct Case {
        const char* what;
        std::string body;
        int code;
    } cases[] = {
        {"not bzip2 at all", "plain text, not compressed", BZ_DATA_ERROR_MAGIC},
        {"stored body under a lower-case marker", "body", BZ_DATA_ERROR_MAGIC},
        {"wrong block checksum", wrongBlockCrc, BZ_DATA_ERROR},
        {"corrupt block", corruptBlock, BZ_DATA_ERROR},
        {"data after the end of the stream", stream + "x", BZ_SEQUENCE_ERROR},
        {"a second stream after the first", stream + CompressBZip2("more"), BZ_SEQUENCE_ERROR},
        {"stream cut short", stream.substr(0, stream.size() - 5), BZ_UNEXPECTED_EOF},
        {"stream cut to its header", stream.substr(0, 4), BZ_UNEXPECTED_EOF},
        {"empty body", "", BZ_UNEXPECTED_EOF},
    };
    // Lower-case "nco" is not the stored marker, so every body, the empty one included, goes to
    // decompression.
    for (const auto& c : cases)
        EXPECT_EQ(DecompressionErrorCode(c.body + "nco"), c.code) << c.what;
}

TEST(UnpackMarkedPayload, ErrorCodesAreTheLibrarysNegativeCodes) {
    // The message carries the number, which the operator reports.
    EXPECT_EQ(BZ_SEQUENCE_ERROR, -1);
    EXPECT_EQ(BZ_DATA_ERROR, -4);
    EXPECT_EQ(BZ_DATA_ERROR_MAGIC, -5);
    // The marker "BZ2" sends "garbage" to decompression, which fails on the stream's magic with
    // code -5.
    TSource source("garbageBZ2");
    try {
        UnpackMarkedPayload(source.Stream);
        FAIL();
    } catch (const EBZip2Error& e) {
        EXPECT_EQ(e.Message(), "error -5");
    }
}

TEST(BZDecompressionStream, ReadsFromTheSourcePositionAtCreationInPieces) {
    const std::string content = ProgramLikeContent(100000);
    TMemoryStream source;
    source.Memory() = "prefix" + CompressBZip2(content);
    source.SetPosition(6);
    // The reader starts at position 6, just past "prefix".
    TBZDecompressionStream reader(source);
    std::string out;
    char piece[777];
    for (int64_t got; (got = reader.Read(piece, sizeof piece)) > 0;)
        out.append(piece, static_cast<size_t>(got));
    EXPECT_EQ(out, content);
    EXPECT_EQ(reader.Read(piece, sizeof piece), 0);
    // Once the stream is used up, Read returns 0, and the position counts decompressed bytes, not
    // source bytes.
    EXPECT_EQ(reader.GetPosition(), static_cast<int64_t>(content.size()));
}

// The streamed form reads a payload of any size from any stream and hands the content on in
// bounded pieces; it fails as the in-memory form does.
TEST(UnpackMarkedPayloadStreamed, GivesTheContentInBoundedPiecesAndFailsAsTheInMemoryForm) {
    const std::string content = ProgramLikeContent(3u << 20);
    const struct {
        const char* label;
        std::string payload;
        std::string content; // "" with an error
        const char* error;
    } cases[] = {
        {"stored", testbed::MakeStoredPayload(content), content, ""},
        {"compressed", testbed::MakeCompressedPayload(content), content, ""},
        {"marker only", "NCO", "", ""},
        {"too short", "NC", "", "Not a marked payload: 2 bytes, too short for its 3-byte marker"},
        {"cut short", testbed::MakeCompressedPayload(content).substr(0, 5000) + "BZ2", "",
         "error -7"},
        {"data after the stream", CompressBZip2("abc") + "more" + "BZ2", "", "error -1"},
    };
    for (const auto& c : cases) {
        TStringStream source(c.payload);
        // Position 1 does not matter: the streamed form still reads the whole payload from its
        // start.
        source.SetPosition(1);
        std::string streamed;
        size_t largestPiece = 0;
        std::string error;
        try {
            UnpackMarkedPayload(source, [&](std::string_view piece) {
                streamed += piece;
                largestPiece = std::max(largestPiece, piece.size());
            });
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error) << c.label;
        // With an error, any pieces that arrived before it are allowed; without one, the streamed
        // text must equal the content.
        EXPECT_TRUE(streamed == c.content || !error.empty()) << c.label;
        EXPECT_LE(largestPiece, 65536u) << c.label;
    }
}

// A bomb goes only as far as the sink lets it.
TEST(UnpackMarkedPayloadStreamed, SinkEndsABombEarly) {
    // About ten gibibytes of zeros once decompressed; the sink throws once it has received more
    // than 1 MiB.
    TStringStream source(testbed::BZip2OfZeros(uint64_t{10} << 30) + "BZ2");
    uint64_t received = 0;
    struct EEnough {};
    // The sink's own exception passes through the unpacking unchanged and stops it.
    EXPECT_THROW(UnpackMarkedPayload(source,
                                     [&](std::string_view piece) {
                                         received += piece.size();
                                         if (received > (1u << 20))
                                             throw EEnough();
                                     }),
                 EEnough);
    // Pieces are at most 65536 bytes, so the total at the throw is at most 1 MiB + 65536, well
    // under 2 MiB.
    EXPECT_LT(received, 2u << 20);
}

} // namespace
