/*
 * Table-driven checks of the integer parsers. For each text, TryStrToInt and StrToIntDef must
 * agree on success and on the value, and StrToInt must name the rejected text in its error.
 */
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Hex takes a $, x or 0X prefix and fills all 32 bits, so $FFFFFFFF reads as -1, while one more
// digit fails. A sign before hex fails, as do trailing space and a bare prefix or sign. Leading
// zeros and leading spaces are accepted.
TEST(StrToInt, AcceptsDecimalAndUnsignedHexadecimalOnly) {
    struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"108", true, 108},
        {"  -7", true, -7},
        {"+3", true, 3},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"$FF", true, 255},
        {"x1f", true, 31},
        {"0X10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"$100000000", false, 0},
        {"-$1", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"12 ", false, 0},
        {"1a", false, 0},
        {"?", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
        {"00012", true, 12},
    };
    for (const auto& c : cases) {
        // value starts at a sentinel and is compared only when the parse succeeds.
        int value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        // StrToIntDef must return the default -99 in exactly the cases where TryStrToInt fails.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
    }
}

TEST(StrToInt, NamesTheTextInItsError) {
    try {
        StrToInt("?");
        ADD_FAILURE() << "converted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'?' is not a valid integer value");
    }
}

} // namespace
