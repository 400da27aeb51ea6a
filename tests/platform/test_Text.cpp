#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// "Frissítés kész." in code page 1250.
const std::string kFrissitesCp1250 = "Friss\xEDt\xE9s k\xE9sz.";

TEST(CodePages, RoundTripBetweenCp1250AndUtf8) {
    const std::string utf8 = "Friss\xC3\xADt\xC3\xA9s k\xC3\xA9sz.";
    EXPECT_EQ(Cp1250ToUtf8(kFrissitesCp1250), utf8);
    EXPECT_EQ(Utf8ToCp1250(utf8), kFrissitesCp1250);
}

TEST(CodePages, Utf8ToIso88592ReplacesMissingCharactersWithQuestionMarks) {
    struct Case {
        std::string utf8;
        std::string latin2;
    } cases[] = {
        {"abc", "abc"},
        {"\xC5\x91", "\xF5"},  // o with double acute
        {"\xC5\xB0", "\xDB"},  // U with double acute
        {"\xE2\x82\xAC", "?"}, // euro sign is not in ISO-8859-2
        {"a\xFF"
         "b",
         "a?b"}, // malformed UTF-8
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToIso88592(c.utf8), c.latin2) << c.utf8;
}

TEST(LocaleCompare, IgnoresLetterCaseButNotAccents) {
    EXPECT_EQ(CompareTextLocale("Msg", "MSG"), 0);
    EXPECT_EQ(CompareTextLocale("\xC1rv\xEDzt\xFBr\xF5", "\xE1RV\xCDZT\xDBR\xD5"), 0);
    EXPECT_NE(CompareTextLocale("a", "\xE1"), 0);
    EXPECT_LT(CompareTextLocale("abc", "abd"), 0);
    EXPECT_GT(CompareTextLocale("b", "A"), 0);
    EXPECT_LT(CompareTextLocale("", "a"), 0);
    EXPECT_EQ(CompareTextLocale("", ""), 0);
}

TEST(LocaleCompare, OrdersConsistently) {
    const std::vector<std::string> keys = {"ID", "Msg", "_x", "10", "9", "\xE1", "a", "Z", "zz"};
    for (const auto& a : keys)
        for (const auto& b : keys)
            EXPECT_EQ(CompareTextLocale(a, b), -CompareTextLocale(b, a)) << a << " " << b;
}

// Keys where a collation key could part from the comparison: CP1250 accented letters in both
// cases, letter case at the end of long texts, texts that start alike for longer than the
// seven bytes a prefix holds, one text the start of another, control bytes, the empty text.
std::vector<std::string> TrickyKeys() {
    const std::string stem = "Verzió-2.1.0.108-könyvtár-";
    const std::string longStem(300, 'v');
    return {"",
            "a",
            "A",
            "á",
            "Á",
            "ä",
            "ö",
            "õ",
            "Õ",
            "ü",
            "û",
            "", // s with caron
            "", // S with caron
            "³",  // l with stroke
            "£",  // L with stroke
            "cs",
            "CS",
            "c",
            "d",
            "ID",
            "id",
            "Id ",
            "i d",
            "a"
            "b",
            "ab",
            "10",
            "9",
            "_x",
            stem,
            stem + "a",
            stem + "A",
            stem + "á",
            stem + "b",
            stem + "B",
            longStem,
            longStem + "b",
            longStem + "B",
            longStem + "á",
            longStem + "Á"};
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(LocaleCompare, CollationKeysOrderAndEquateAsTheComparison) {
    const auto keys = TrickyKeys();
    for (const auto& a : keys) {
        const std::string keyA = CollationKey(a);
        EXPECT_EQ(keyA.find('\0'), keyA.size() - 1) << a; // its only 0 byte ends it
        for (const auto& b : keys) {
            const std::string keyB = CollationKey(b);
            EXPECT_EQ(Sign(keyA.compare(keyB)), Sign(CompareTextLocale(a, b))) << a << " | " << b;
            // The prefix decides wherever it differs, and equal prefixes that hold the whole
            // keys mean equal texts.
            const uint64_t prefixA = CollationKeyPrefix(a);
            const uint64_t prefixB = CollationKeyPrefix(b);
            if (prefixA != prefixB) {
                EXPECT_EQ(prefixA < prefixB ? -1 : 1, Sign(CompareTextLocale(a, b))) << a << b;
            } else if ((prefixA >> 8 & 0xFF) == 0) {
                EXPECT_EQ(CompareTextLocale(a, b), 0) << a << " | " << b;
            }
        }
    }
}

TEST(LocaleCase, LowerAndUpperCaseCp1250Letters) {
    EXPECT_EQ(LowerCaseLocale("ABC\xC1\xC9\xD5\xDB"), "abc\xE1\xE9\xF5\xFB");
    EXPECT_EQ(UpperCaseLocale("abc\xE1\xE9\xF5\xFB"), "ABC\xC1\xC9\xD5\xDB");
    EXPECT_EQ(LowerCaseAscii("ABC\xC1"), "abc\xC1");
}

TEST(Base64, SkipsCharactersOutsideTheAlphabet) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"SGVsbG8=", "Hello"},
        {"SGVs\r\nbG8=", "Hello"},
        {"S G V s b G 8", "Hello"},
        {"", ""},
        {"====", ""},
        {"QQ", "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
    EXPECT_EQ(DecodeBase64(EncodeBase64(kFrissitesCp1250)), kFrissitesCp1250);
}

TEST(Trim, RemovesControlBytesAndBlanks) {
    EXPECT_EQ(Trim(" \t\x01 a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xE1 "), "\xE1");
}

TEST(MemoryStream, ReadWriteSeekAndSize) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.GetPosition(), 5);
    EXPECT_EQ(s.GetSize(), 5);
    s.SetPosition(1);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "ello");
    s.SetSize(2);
    EXPECT_EQ(s.GetPosition(), 2);
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    s.Seek(-1, TSeekOrigin::soEnd);
    EXPECT_EQ(s.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], 'e');
}

TEST(Messages, ClassLibraryTexts) {
    EXPECT_EQ(FileOpenErrorText("C:\\x.xml"), "Cannot open file C:\\x.xml");
    EXPECT_EQ(ListIndexErrorText(-1), "List index out of bounds (-1)");
}

} // namespace
