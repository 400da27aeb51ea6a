#include "support/uVersionCompare.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <array>

using platform::EConvertError;

namespace {

using TVersion = std::array<int32_t, 4>;

TVersion Split(const std::string& text) {
    TVersion v{-7, -7, -7, -7};
    SplitVersion(text, v[0], v[1], v[2], v[3]);
    return v;
}

TEST(SplitVersion, GivesFourNumbers) {
    struct Case {
        std::string text;
        TVersion version;
    } cases[] = {
        {"2.1.0.108", {2, 1, 0, 108}},
        {"3", {3, 0, 0, 0}},
        {"2.1", {2, 1, 0, 0}},
        {"1.2.3.4.5.x", {1, 2, 3, 4}}, // later parts are never converted
        {"1.2.3.4.", {1, 2, 3, 4}},    // an empty fifth part is not looked at
        {" 2. +1.-0.$6C", {2, 1, 0, 108}},
        {"x10.0X10.0x1f.$FFFFFFFF", {16, 16, 31, -1}},
        {"2147483647.-2147483648.0.0", {2147483647, -2147483648, 0, 0}},
        {"0002.01.000.0108", {2, 1, 0, 108}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text), c.version) << c.text;
}

// A bad part raises the conversion error naming it; the parts before it stay converted and the
// rest are 0.
TEST(SplitVersion, BadPartRaisesTheConversionError) {
    struct Case {
        std::string text;
        std::string part;
        TVersion stored;
    } cases[] = {
        {"", "", {0, 0, 0, 0}},
        {"2.1.", "", {2, 1, 0, 0}},
        {"?", "?", {0, 0, 0, 0}},
        {"2.1.0.108 ", "108 ", {2, 1, 0, 0}},
        {"2..0.108", "", {2, 0, 0, 0}},
        {"2.1.0.b108", "b108", {2, 1, 0, 0}},
        {"2.1.0.2147483648", "2147483648", {2, 1, 0, 0}},
        {"-$10", "-$10", {0, 0, 0, 0}}, // hexadecimal takes no sign
        {"$100000000", "$100000000", {0, 0, 0, 0}},
        {"1.0x", "0x", {1, 0, 0, 0}},
        {"1.+", "+", {1, 0, 0, 0}},
        {std::string("1.2\0", 4), std::string("2\0", 2), {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TVersion v{-7, -7, -7, -7};
        try {
            SplitVersion(c.text, v[0], v[1], v[2], v[3]);
            ADD_FAILURE() << "no error for '" << c.text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + c.part + "' is not a valid integer value") << c.text;
        }
        EXPECT_EQ(v, c.stored) << c.text;
    }
}

TEST(VersionAtLeast, FirstDifferingPartDecides) {
    struct Case {
        TVersion installed;
        std::string required;
        bool reached;
    } cases[] = {
        {{2, 1, 0, 108}, "2.1.0.108", true}, {{2, 1, 0, 107}, "2.1.0.108", false},
        {{2, 2, 0, 0}, "2.1.0.108", true}, // minor decides, build is not looked at
        {{2, 1, 0, 200}, "2.1.1", false},  // release decides
        {{3, 0, 0, 0}, "2.99.99.99", true},  {{1, 99, 99, 99}, "2", false},
        {{2, 0, 0, 0}, "2", true},           {{0, 0, 0, 0}, "0.0.0.0", true},
        {{0, 0, 0, 0}, "$FFFFFFFF", true}, // compared as signed numbers: -1
        {{65535, 0, 0, 0}, "65536", false},  {{2, 1, 0, 108}, "2.1.0.108.999", true},
    };
    for (const auto& c : cases) {
        const auto& v = c.installed;
        EXPECT_EQ(VersionAtLeast(v[0], v[1], v[2], v[3], c.required), c.reached)
            << v[0] << "." << v[1] << "." << v[2] << "." << v[3] << " vs " << c.required;
    }
}

TEST(VersionAtLeast, BadRequiredTextRaisesTheConversionError) {
    for (const std::string required : {"abc", "", "2.1.0x", "2,1"})
        EXPECT_THROW(VersionAtLeast(2, 1, 0, 108, required), EConvertError) << required;
}

} // namespace
