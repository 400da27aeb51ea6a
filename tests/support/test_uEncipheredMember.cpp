#include "support/uEncipheredMember.h"

#include "PayloadTestSupport.h"
#include "platform/Streams.h"
#include "support/uBZip2.h"
#include "support/uMarkedPayload.h"
#include "testbed/packmaker/PackageMaker.h"

#include <gtest/gtest.h>

using platform::TMemoryStream;
using platform::TStringStream;

using namespace veltrixtest;

namespace {

std::string KeyStream(TMemberCipher& cipher, size_t count) {
    std::string zeros(count, '\0');
    auto* data = reinterpret_cast<uint8_t*>(zeros.data());
    cipher.CipherMember(data, data, count);
    return zeros;
}

// Published RC4 key-stream vectors: within the first block the member cipher is plain RC4.
TEST(MemberCipher, FirstBlockMatchesPublishedRc4Vectors) {
    struct Case {
        std::string keyHex;
        size_t offset;
        std::string streamHex;
    } cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const auto& c : cases) {
        const std::string key = FromHex(c.keyHex);
        TMemberCipher cipher(TMemberCipher::TRawKey{key});
        const std::string stream = KeyStream(cipher, c.offset + 16);
        EXPECT_EQ(ToHex(stream.substr(c.offset)), c.streamHex) << c.keyHex << " @" << c.offset;
    }
}

TEST(MemberCipher, EnciphersTheClassicTextVectors) {
    struct Case {
        std::string key, plain, cipherHex;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const auto& c : cases) {
        std::string text = c.plain;
        TMemberCipher cipher(TMemberCipher::TRawKey{c.key});
        auto* data = reinterpret_cast<uint8_t*>(text.data());
        cipher.CipherMember(data, data, text.size());
        EXPECT_EQ(ToHex(text), c.cipherHex) << c.key;
    }
}

TEST(MemberCipher, KeysWithTheSha1DigestOfThePassphrase) {
    // SHA-1("abc") from the Secure Hash Standard's examples.
    TMemberCipher fromPassphrase("abc");
    TMemberCipher fromDigest(
        TMemberCipher::TRawKey{FromHex("a9993e364706816aba3e25717850c26c9cd0d89d")});
    EXPECT_EQ(KeyStream(fromPassphrase, 300), KeyStream(fromDigest, 300));
}

TEST(MemberCipher, PassphraseIsTakenAsItsEightBitBytes) {
    // "é" in code page 1250 is one byte; its UTF-8 form would key differently.
    EXPECT_NE(CipherMemberBytes(std::string(64, 'x'), "caf\xE9"),
              CipherMemberBytes(std::string(64, 'x'), "caf\xC3\xA9"));
}

// SHA-1("vermil"), the digest that keys members under the default passphrase.
const std::string kVermilDigest = FromHex("ec3269f1bac6c076a8cdcfa8f181483799b56ed2");

std::string ModelKeyStream(size_t size, bool restartPerBlock) {
    TTextbookRc4 model(kVermilDigest);
    std::string stream;
    for (size_t n = 0; n < size; ++n) {
        if (restartPerBlock && n > 0 && n % TMemberCipher::BlockSize == 0)
            model.RestartIndices();
        stream += static_cast<char>(model.Next());
    }
    return stream;
}

// Each block of 8192 bytes restarts i and j at zero over the state the previous block left; the
// last block is short, and a size that is a multiple of 8192 has no short block.
TEST(MemberCipher, RestartsTheIndicesAtEveryBlock) {
    for (size_t size : {size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{16384},
                        size_t{16385}, size_t{3 * 8192 + 100}}) {
        TMemberCipher cipher("vermil");
        EXPECT_EQ(ToHex(KeyStream(cipher, size)), ToHex(ModelKeyStream(size, true)))
            << size << " bytes";
    }
}

TEST(MemberCipher, DepartsFromContinuousRc4AfterTheFirstBlock) {
    const std::string member = CipherMemberBytes(std::string(8193, '\0'), "vermil");
    const std::string continuous = ModelKeyStream(16384, false);
    EXPECT_EQ(member.substr(0, 8192), continuous.substr(0, 8192));
    // The 8193rd byte comes from i = j = 0 over the state after 8192 bytes.
    EXPECT_EQ(member[8192], ModelKeyStream(8193, true)[8192]);
    EXPECT_NE(CipherMemberBytes(std::string(16384, '\0'), "vermil").substr(8192),
              continuous.substr(8192));
}

TEST(MemberCipher, DecipheringTwiceGivesTheInputBack) {
    for (size_t size : {size_t{0}, size_t{3}, size_t{8192}, size_t{20000}}) {
        const std::string input = ProgramLikeContent(size);
        const std::string once = CipherMemberBytes(input, "vermil");
        EXPECT_EQ(once.size(), input.size());
        if (size > 0) {
            EXPECT_NE(once, input);
        }
        EXPECT_EQ(CipherMemberBytes(once, "vermil"), input) << size;
    }
}

TEST(MemberCipher, EveryMemberIsKeyedAfresh) {
    const std::string payload = ProgramLikeContent(10000);
    const std::string first = CipherMemberBytes(payload, "vermil");
    EXPECT_EQ(CipherMemberBytes(payload, "vermil"), first);

    // Deciphering through streams, one member after another, keeps no state between them.
    for (int member = 0; member < 2; ++member) {
        TMemoryStream stream;
        stream.WriteBuffer(first.data(), static_cast<int64_t>(first.size()));
        EXPECT_EQ(DecipherMember(stream, "vermil")->Memory(), payload) << member;
    }
}

TEST(DecipherMember, ReadsTheWholeMemberFromItsStartWhereverItStands) {
    const std::string payload = ProgramLikeContent(9000);
    TMemoryStream member;
    const std::string enciphered = CipherMemberBytes(payload, "vermil");
    member.WriteBuffer(enciphered.data(), static_cast<int64_t>(enciphered.size()));
    member.SetPosition(4321);
    const auto deciphered = DecipherMember(member, "vermil");
    EXPECT_EQ(deciphered->Memory(), payload);
    EXPECT_EQ(deciphered->GetPosition(), 0);
}

TEST(ReadEncipheredMember, GivesTheContentOfStoredAndCompressedMembers) {
    for (size_t size : {size_t{150000}, size_t{6u << 20}}) {
        const std::string content = ProgramLikeContent(size);
        for (const auto& payload :
             {testbed::MakeStoredPayload(content), testbed::MakeCompressedPayload(content)}) {
            TStringStream member(CipherMemberBytes(payload, "vermil"));
            const auto result = ReadEncipheredMember(member, "vermil");
            EXPECT_TRUE(result->Memory() == content) << size;
            EXPECT_EQ(result->GetPosition(), 0);
        }
    }
}

// A wrong passphrase deciphers to noise, which never passes as content.
TEST(ReadEncipheredMember, WrongPassphraseShowsAsTheDecompressionError) {
    const std::string content = "<Root>\n<SerialNo>4711\n</Root>\n";
    for (const auto& payload :
         {testbed::MakeStoredPayload(content), testbed::MakeCompressedPayload(content)}) {
        TStringStream member(CipherMemberBytes(payload, "vermil"));
        EXPECT_THROW(ReadEncipheredMember(member, "Vermil"), EBZCompressionError);
    }
}

TEST(ReadEncipheredMember, EmptyMemberIsNotAMarkedPayload) {
    TMemoryStream member;
    EXPECT_THROW(ReadEncipheredMember(member, "vermil"), EMarkedPayloadError);
}

// A member arrives from the tar reader in pieces of any size, and holes come as lengths: the
// block restarts must fall where they fall for the member taken whole.
TEST(MemberDecipher, PiecesAndZeroRunsOfAnySizeDecipherAsTheWholeMember) {
    const std::string member = ProgramLikeContent(5 * TMemberCipher::BlockSize + 777);
    const std::string whole = CipherMemberBytes(member, "vermil");
    for (size_t piece : {size_t{1}, size_t{100}, TMemberCipher::BlockSize - 1,
                         TMemberCipher::BlockSize, TMemberCipher::BlockSize + 1, size_t{70000}}) {
        std::string streamed;
        TMemberDecipher decipher("vermil", [&](std::string_view plain) { streamed += plain; });
        for (size_t at = 0; at < member.size(); at += piece)
            decipher.Feed(std::string_view(member).substr(at, piece));
        EXPECT_TRUE(streamed == whole) << piece;
    }
    // A hole is a run of enciphered zeros, whatever its length and where it starts.
    const std::string withHole =
        "head" + std::string(3 * TMemberCipher::BlockSize + 5, '\0') + "tail";
    std::string streamed;
    TMemberDecipher decipher("vermil", [&](std::string_view plain) { streamed += plain; });
    decipher.Feed("head");
    decipher.FeedZeros(3 * TMemberCipher::BlockSize + 5);
    decipher.Feed("tail");
    EXPECT_TRUE(streamed == CipherMemberBytes(withHole, "vermil"));
}

} // namespace
