// Helpers shared by the payload and member tests: hex text, a textbook RC4 to compare with, and
// content that compresses like a program file (tests/common/ProgramLikeContent.h).
#pragma once

#include "tests/common/ProgramLikeContent.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace veltrixtest {

inline std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16));
    return bytes;
}

inline std::string ToHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Plain RC4 as the textbooks give it, with access to its indices so a test can restart them.
class TTextbookRc4 {
public:
    explicit TTextbookRc4(std::string_view key) {
        for (int x = 0; x < 256; ++x)
            S[x] = static_cast<uint8_t>(x);
        int j = 0;
        for (int i = 0; i < 256; ++i) {
            j = (j + S[i] + static_cast<uint8_t>(key[i % key.size()])) % 256;
            std::swap(S[i], S[j]);
        }
    }
    uint8_t Next() {
        i = (i + 1) % 256;
        j = (j + S[i]) % 256;
        std::swap(S[i], S[j]);
        return S[(S[i] + S[j]) % 256];
    }
    void RestartIndices() { i = j = 0; }

private:
    uint8_t S[256];
    int i = 0;
    int j = 0;
};

} // namespace veltrixtest
