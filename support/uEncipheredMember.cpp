/*
 * Implements the member cipher. A key schedule fills a 256-byte state from a passphrase digest or
 * a raw key, and Run XORs the key stream into the data while advancing the indices i and j.
 * CipherBlock and CipherMember restart the indices for each block. CipherNext keeps them in FI, FJ
 * and FBlockUsed, so a member fed in pieces meets the same block boundaries as one taken whole.
 * TMemberDecipher wraps CipherNext and hands each deciphered piece of at most 64 KiB to its sink.
 * DecipherMember deciphers a whole stream in memory, which ReadEncipheredMember then unpacks as a
 * marked payload.
 */
#include "support/uEncipheredMember.h"

#include "platform/Exceptions.h"
#include "support/uLargeBuffer.h"
#include "support/uMarkedPayload.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// SHA-1 digests are 20 bytes, and the length check in Sha1Digest compares against this.
constexpr size_t kDigestSize = 20;

std::array<uint8_t, kDigestSize> Sha1Digest(std::string_view text) {
    std::array<uint8_t, kDigestSize> digest{};
    unsigned length = 0;
    // EVP_Digest returns 1 on success and reports the digest length; if either check fails, it
    // throws rather than keying the cipher with a partly filled array.
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != kDigestSize)
        throw platform::Exception("SHA-1 is not available from the cryptography library");
    return digest;
}

} // namespace

TMemberCipher::TMemberCipher(std::string_view passphrase) {
    auto key = Sha1Digest(passphrase);
    Schedule(key.data(), key.size());
    // The digest is wiped once the schedule has absorbed it, so only FState keeps key material.
    OPENSSL_cleanse(key.data(), key.size());
}

TMemberCipher::TMemberCipher(TRawKey key) {
    // The empty check keeps i % length in Schedule from dividing by zero; bytes past 256 could
    // never be reached, since the schedule reads key positions 0 to 255 only.
    if (key.Bytes.empty() || key.Bytes.size() > sizeof FState)
        throw platform::Exception("An RC4 key holds 1 to 256 bytes");
    Schedule(reinterpret_cast<const uint8_t*>(key.Bytes.data()), key.Bytes.size());
}

// RC4's key schedule.
void TMemberCipher::Schedule(const uint8_t* key, size_t length) {
    for (unsigned x = 0; x < 256; ++x)
        FState[x] = static_cast<uint8_t>(x);
    uint8_t j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        // j wraps modulo 256 through the uint8_t cast, and a short key repeats: a 20-byte digest
        // is used 12 times, then its first 16 bytes once more (12 * 20 + 16 = 256).
        j = static_cast<uint8_t>(j + FState[i] + key[i % length]);
        std::swap(FState[i], FState[j]);
    }
}

TMemberCipher::~TMemberCipher() {
    Burn();
}

void TMemberCipher::Burn() {
    OPENSSL_cleanse(FState, sizeof FState);
}

void TMemberCipher::CipherBlock(const uint8_t* in, uint8_t* out, size_t count) {
    // These indices are local and start at zero, so each call begins its block from i = j = 0 but
    // on whatever FState earlier calls left.
    uint8_t i = 0;
    uint8_t j = 0;
    Run(i, j, in, out, count);
}

void TMemberCipher::CipherNext(const uint8_t* in, uint8_t* out, size_t count) {
    while (count > 0) {
        // A full block resets the indices before its next byte, matching CipherBlock's restart;
        // FBlockUsed starts at 0, so the first call also begins from FI = FJ = 0.
        if (FBlockUsed == BlockSize) {
            FBlockUsed = 0;
            FI = FJ = 0;
        }
        // Example: with 8000 bytes of the block used and 500 arriving, the first step is 192 to
        // finish the block, then the loop resets and runs the other 308 from fresh indices.
        const size_t step = std::min(count, BlockSize - FBlockUsed);
        Run(FI, FJ, in, out, step);
        FBlockUsed += step;
        in += step;
        out += step;
        count -= step;
    }
}

// RC4's output from indices i and j, which are left where the run ends.
void TMemberCipher::Run(uint8_t& iRef, uint8_t& jRef, const uint8_t* in, uint8_t* out,
                        size_t count) {
    // Working copies are written back at the end so that CipherNext can resume exactly where this
    // run stopped.
    uint8_t i = iRef;
    uint8_t j = jRef;
    uint8_t* const s = FState;
    for (size_t n = 0; n < count; ++n) {
        i = static_cast<uint8_t>(i + 1);
        const uint8_t si = s[i];
        j = static_cast<uint8_t>(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        // in[n] is read before out[n] is written, which lets in and out be the same buffer.
        out[n] = in[n] ^ s[static_cast<uint8_t>(si + sj)];
    }
    iRef = i;
    jRef = j;
}

void TMemberCipher::CipherMember(const uint8_t* in, uint8_t* out, size_t count) {
    // Blocks follow one another on the shared FState, so the output matches DecipherMember's only
    // when this runs on a freshly keyed cipher; a count of zero runs nothing.
    for (size_t done = 0; done < count; done += BlockSize)
        CipherBlock(in + done, out + done, std::min(BlockSize, count - done));
}

std::string CipherMemberBytes(std::string_view bytes, std::string_view passphrase) {
    // The copy is ciphered in place; the same call enciphers and deciphers because XOR with the
    // same key stream undoes itself.
    std::string result(bytes);
    TMemberCipher cipher(passphrase);
    auto* data = reinterpret_cast<uint8_t*>(result.data());
    cipher.CipherMember(data, data, result.size());
    return result;
}

namespace {
constexpr size_t kDecipherPiece = 64 * 1024;
} // namespace

TMemberDecipher::TMemberDecipher(std::string_view passphrase, TSink sink)
    : FCipher(passphrase), FSink(std::move(sink)), FBuffer(kDecipherPiece) {}

void TMemberDecipher::Feed(std::string_view enciphered) {
    while (!enciphered.empty()) {
        // Input is cut to the 64 KiB buffer so each sink call gets at most that much; CipherNext
        // keeps block boundaries right across these cuts and across Feed calls.
        const size_t step = std::min(enciphered.size(), FBuffer.size());
        FCipher.CipherNext(reinterpret_cast<const uint8_t*>(enciphered.data()), FBuffer.data(),
                           step);
        FSink(std::string_view(reinterpret_cast<const char*>(FBuffer.data()), step));
        enciphered.remove_prefix(step);
    }
}

void TMemberDecipher::FeedZeros(int64_t length) {
    // A static zero block feeds holes of any length without allocating; the zeros still pass
    // through the cipher, so the sink receives key stream bytes, not zeros.
    static constexpr char Zeros[kDecipherPiece] = {};
    for (; length > 0; length -= static_cast<int64_t>(kDecipherPiece))
        Feed(std::string_view(Zeros,
                              static_cast<size_t>(std::min<int64_t>(length, kDecipherPiece))));
}

std::unique_ptr<platform::TMemoryStream> DecipherMember(platform::TStream& Member,
                                                        std::string_view passphrase) {
    auto deciphered = std::make_unique<platform::TMemoryStream>();
    Member.SetPosition(0);
    const int64_t size = Member.GetSize();
    // Reserving and sizing first lets the loop read each block straight into place and decipher it
    // there.
    ReserveLarge(deciphered->Memory(), static_cast<size_t>(size));
    deciphered->SetSize(size);
    auto* data = reinterpret_cast<uint8_t*>(deciphered->Memory().data());
    TMemberCipher cipher(passphrase);
    // Example: a 20000-byte member gives blocks of 8192, 8192 and 3616 bytes, each deciphered from
    // restarted indices.
    for (int64_t done = 0; done < size; done += TMemberCipher::BlockSize) {
        const auto count =
            static_cast<size_t>(std::min<int64_t>(TMemberCipher::BlockSize, size - done));
        Member.ReadBuffer(data + done, static_cast<int64_t>(count));
        cipher.CipherBlock(data + done, data + done, count);
    }
    deciphered->SetPosition(0);
    return deciphered;
}

std::unique_ptr<platform::TStringStream> ReadEncipheredMember(platform::TStream& Member,
                                                              std::string_view passphrase) {
    const auto payload = DecipherMember(Member, passphrase);
    return UnpackMarkedPayload(*payload);
}
