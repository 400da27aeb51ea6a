// The class library's conversions between text and integers.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// StrToInt: after optional leading blanks, either an optional "+" or "-" and decimal digits
// whose value lies in the signed 32-bit range, or, without a sign, "$", "x" or "0x" (either
// letter case) and hexadecimal digits that fit in 32 bits, taken as a 32-bit pattern
// ("$FFFFFFFF" is -1). Anything else, trailing blanks and an empty text included, fails.
bool TryStrToInt(std::string_view text, int& value);
// Fails with EConvertError "'%s' is not a valid integer value".
int StrToInt(const std::string& text);
int StrToIntDef(std::string_view text, int def);

} // namespace platform
