/*
 * Parses integers. TryStrToInt skips leading blanks, takes a "$", "x" or "0x" prefix to mean
 * hexadecimal and signed decimal otherwise. StrToInt turns a failure into EConvertError, and
 * StrToIntDef turns it into the default value.
 */
#include "platform/Convert.h"

#include "platform/Exceptions.h"

#include <cstdint>

namespace platform {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // OR-ing with 0x20 folds an ASCII upper-case letter to lower case.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

bool ParseHex(std::string_view digits, int& value) {
    if (digits.empty())
        return false;
    uint64_t v = 0;
    for (const char c : digits) {
        const int d = HexDigit(c);
        // The range is checked after every digit, so the 64-bit total cannot overflow. "FFFFFFFF"
        // passes, while "100000000" fails on its ninth digit.
        if (d < 0 || (v = v * 16 + static_cast<uint64_t>(d)) > 0xFFFFFFFFu)
            return false;
    }
    // Going through uint32_t makes "FFFFFFFF" come out as -1.
    value = static_cast<int>(static_cast<uint32_t>(v));
    return true;
}

bool ParseDecimal(std::string_view text, int& value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    int64_t v = 0;
    for (const char c : text) {
        // The limit 2147483648 lets "-2147483648" through; for a positive text, the check below
        // then refuses that same value.
        if (c < '0' || c > '9' || (v = v * 10 + (c - '0')) > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

bool TryStrToInt(std::string_view text, int& value) {
    while (!text.empty() && text[0] == ' ')
        text.remove_prefix(1);
    // Hex prefixes are tested only at the very start, so "-$1" goes to the decimal parser and
    // fails.
    if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
        return ParseHex(text.substr(1), value);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHex(text.substr(2), value);
    return ParseDecimal(text, value);
}

int StrToInt(const std::string& text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

int StrToIntDef(std::string_view text, int def) {
    int value = 0;
    return TryStrToInt(text, value) ? value : def;
}

} // namespace platform
