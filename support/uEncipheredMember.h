// Enciphered archive members: RC4 keyed by the SHA-1 digest of the package passphrase, with the
// key stream taken in blocks of 8192 bytes. At the start of every block the indices i and j
// restart at zero while the 256-byte state carries on, so the first block is plain RC4 and later
// ones are not. Enciphering and deciphering are the same operation; every member is keyed afresh.
#pragma once

#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The cipher of one member. Its key state is wiped when it is destroyed.
class TMemberCipher {
public:
    // Member bytes are taken in blocks of this size; the size is part of the format.
    static constexpr size_t BlockSize = 8192;

    // A key given as it is, for ciphers keyed other than by a passphrase.
    struct TRawKey {
        std::string_view Bytes; // 1 to 256 bytes
    };

    // Keys RC4 with the 20-byte SHA-1 digest of the passphrase's 8-bit text.
    explicit TMemberCipher(std::string_view passphrase);
    explicit TMemberCipher(TRawKey key);
    ~TMemberCipher();
    TMemberCipher(const TMemberCipher&) = delete;
    TMemberCipher& operator=(const TMemberCipher&) = delete;

    // Runs one block of at most BlockSize bytes through the cipher, indices restarted at zero;
    // `in` and `out` may be the same buffer.
    void CipherBlock(const uint8_t* in, uint8_t* out, size_t count);
    // Runs a whole member, block after block, from the state the previous calls left.
    void CipherMember(const uint8_t* in, uint8_t* out, size_t count);
    // Runs the next `count` bytes of a member that arrives in pieces of any size: the block
    // boundaries fall where they would for the member taken whole.
    void CipherNext(const uint8_t* in, uint8_t* out, size_t count);
    // Wipes the key state; the cipher is of no further use.
    void Burn();

private:
    void Schedule(const uint8_t* key, size_t length);
    void Run(uint8_t& i, uint8_t& j, const uint8_t* in, uint8_t* out, size_t count);

    uint8_t FState[256];
    // Where CipherNext stands in its current block.
    size_t FBlockUsed = 0;
    uint8_t FI = 0;
    uint8_t FJ = 0;
};

// Deciphers a member that arrives in pieces, handing the plain bytes on in bounded pieces.
class TMemberDecipher {
public:
    using TSink = std::function<void(std::string_view plain)>;

    TMemberDecipher(std::string_view passphrase, TSink sink);
    void Feed(std::string_view enciphered);
    // `length` enciphered zero bytes (a hole of a sparse member).
    void FeedZeros(int64_t length);

private:
    TMemberCipher FCipher;
    TSink FSink;
    std::vector<uint8_t> FBuffer;
};

// Enciphers or deciphers a whole member with a freshly keyed cipher.
std::string CipherMemberBytes(std::string_view bytes, std::string_view passphrase);

// Deciphers the whole of Member (read from its start) into a new stream positioned at its start:
// a marked payload of the same length.
std::unique_ptr<platform::TMemoryStream> DecipherMember(platform::TStream& Member,
                                                        std::string_view passphrase);

// A member's content: deciphered, then unpacked with UnpackMarkedPayload, whose errors pass on.
// A wrong passphrase shows as such an error (or as content its reader rejects).
std::unique_ptr<platform::TStringStream> ReadEncipheredMember(platform::TStream& Member,
                                                              std::string_view passphrase);
