/*
 * Converts names between CP1250 and UTF-8 and folds letter case byte by byte, using tables built
 * once on first use. The tables come from Cp1250ToUtf8 and the locale case functions. Conversion
 * to the host appends one table entry per byte. Conversion back decodes each UTF-8 sequence and
 * looks up its code point in a 64K table. ASCII text is returned as it is, without building the
 * tables, and the function-local static makes the build run once even across threads.
 */
#include "platform/HostNames.h"

#include "platform/Text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
namespace {

struct TNameTables {
    std::array<std::string, 256> toHost; // CP1250 byte -> its UTF-8 bytes
    std::unique_ptr<uint8_t[]> fromHost; // BMP code point -> CP1250 byte, 0 = none
    // Indexed by CP1250 byte, and filled for all 256 bytes by Tables.
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
};

// The code point of one CP1250 byte, taken from ICU's table once.
char32_t CodePointOf(int byte) {
    const std::string utf8 = Cp1250ToUtf8(std::string(1, static_cast<char>(byte)));
    // Starts as the replacement character, so an empty or four-byte result falls into the
    // substitute case below.
    char32_t cp = 0xFFFD;
    const auto b0 = utf8.empty() ? 0u : static_cast<unsigned char>(utf8[0]);
    if (utf8.size() == 1)
        cp = b0;
    else if (utf8.size() == 2)
        cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[1]) & 0x3Fu);
    else if (utf8.size() == 3)
        cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(utf8[2]) & 0x3Fu);
    // A byte the code page leaves undefined comes back as a substitute; Windows gives it the C1
    // control of the same value.
    if (cp == 0xFFFD || cp == 0x1A || cp == '?')
        return static_cast<char32_t>(byte);
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Only one- to three-byte forms are written. Every code point given here comes from
    // CodePointOf, which decodes at most three bytes or returns the byte itself.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

const TNameTables& Tables() {
    static const TNameTables tables = [] {
        TNameTables t;
        // make_unique value-initialises the array to zero, which marks "no byte". Bytes below 0x80
        // are never stored here, so no real entry is 0.
        t.fromHost = std::make_unique<uint8_t[]>(0x10000);
        for (int b = 0; b < 256; ++b) {
            const char32_t cp = b < 0x80 ? static_cast<char32_t>(b) : CodePointOf(b);
            AppendUtf8(t.toHost[static_cast<size_t>(b)], cp);
            // When two bytes give the same code point, the lower byte keeps the entry.
            if (b >= 0x80 && cp < 0x10000 && t.fromHost[cp] == 0)
                t.fromHost[cp] = static_cast<uint8_t>(b);
            const std::string one(1, static_cast<char>(b));
            // The case of each byte is the first byte of the locale function's result on a
            // one-byte string.
            t.lower[static_cast<size_t>(b)] = static_cast<unsigned char>(LowerCaseLocale(one)[0]);
            t.upper[static_cast<size_t>(b)] = static_cast<unsigned char>(UpperCaseLocale(one)[0]);
        }
        return t;
    }();
    return tables;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when malformed.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    // Callers pass only a lead byte of 0x80 or above. Continuation bytes and 0xF8 to 0xFF fall to
    // the last branch.
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off at the end of the text counts as malformed.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (0xC0 0x80 decodes to 0, which is below 0x80), values beyond U+10FFFF
    // and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// UTF-8 -> CP1250; each character outside the code page, and each byte of malformed UTF-8,
// becomes `substitute`, or without one ends the conversion with nothing.
std::optional<std::string> CodePageTextFromHost(std::string_view utf8,
                                                std::optional<char> substitute) {
    if (IsAscii(utf8))
        return std::string(utf8);
    const auto& t = Tables();
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = DecodeUtf8(utf8, i, cp);
        // Four-byte characters decode but have no entry, so they get the substitute.
        const uint8_t b = length != 0 && cp < 0x10000 ? t.fromHost[cp] : 0;
        if (b != 0) {
            out += static_cast<char>(b);
        } else if (substitute) {
            out += *substitute;
        } else {
            return std::nullopt;
        }
        // After a malformed sequence only one byte is skipped, so each bad byte gets its own
        // substitute.
        i += length != 0 ? length : 1;
    }
    return out;
}

} // namespace

std::string HostNameFromWindows(std::string_view cp1250) {
    if (IsAscii(cp1250))
        return std::string(cp1250);
    const auto& t = Tables();
    std::string out;
    out.reserve(cp1250.size() * 2);
    for (const char c : cp1250)
        out += t.toHost[static_cast<unsigned char>(c)];
    return out;
}

std::string WindowsNameFromHost(std::string_view utf8) {
    // With a substitute given, the conversion has no path that returns nothing, so the dereference
    // holds.
    return *CodePageTextFromHost(utf8, '?');
}

std::optional<std::string> WindowsTextFromHost(std::string_view utf8) {
    return CodePageTextFromHost(utf8, std::nullopt);
}

unsigned char FoldLower(unsigned char c) {
    return Tables().lower[c];
}
unsigned char FoldUpper(unsigned char c) {
    return Tables().upper[c];
}

bool SameFileName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    const auto& lower = Tables().lower;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] &&
            lower[static_cast<unsigned char>(a[i])] != lower[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

} // namespace platform
