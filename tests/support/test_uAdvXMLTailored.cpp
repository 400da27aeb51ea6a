// Name look-ups in locales whose collation tailors ASCII letters: Hungarian, where "sz", "cs" or
// "gy" are letters of their own (but "sZ" is not), and Turkish, where I is the capital of the
// dotless i. The program runs once per locale (LC_ALL, see CMakeLists.txt); each run checks the
// pairs of its own locale, and that an exact match costs no collation.
#include "platform/Text.h"
#include "support/uAdvXML.h"

#include <gtest/gtest.h>

#include <unicode/uloc.h>

#include <string>

namespace {

struct TNamePair {
    const char* language;
    const char* sought;
    const char* child;
    bool same; // under the locale's collation, letter case ignored
};

const TNamePair kPairs[] = {
    {"hu", "MsZ", "Msz", false}, {"hu", "MSZ", "Msz", true}, {"hu", "cS", "cs", false},
    {"hu", "CS", "cs", true},    {"hu", "gY", "gy", false},  {"hu", "dZs", "dzs", false},
    {"hu", "MSG", "Msg", true},  {"hu", "ID", "id", true},   {"tr", "ID", "id", false},
    {"tr", "IS", "is", false},   {"tr", "Id", "ID", true},   {"tr", "MsZ", "Msz", true},
    {"tr", "ABC", "abc", true},
};

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// A root whose children carry `name` first and then `count - 1` other names.
TAdvXMLPtr Parent(const std::string& name, int count) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->AddTag(name);
    for (int i = 1; i < count; ++i)
        root->AddTag("Tag" + std::to_string(i));
    return root;
}

TEST(TailoredNames, LookUpGivesOneAnswerWhateverTheNumberOfChildren) {
    const std::string language = std::string(uloc_getDefault()).substr(0, 2);
    int checked = 0;
    for (const TNamePair& pair : kPairs) {
        if (language != pair.language)
            continue;
        ++checked;
        const std::string sought = pair.sought;
        const std::string child = pair.child;
        // The comparison agrees with the collator's own order, which the index's tree uses from
        // 32 keys on, and with the locale.
        const int collator =
            Sign(platform::CollationKey(sought).compare(platform::CollationKey(child)));
        EXPECT_EQ(Sign(platform::CompareTextLocale(sought, child)), collator)
            << sought << " | " << child;
        EXPECT_EQ(collator == 0, pair.same) << sought << " | " << child;
        EXPECT_EQ(platform::SameTextLocale(sought, child), pair.same) << sought << " | " << child;
        for (const int count : {5, 40}) {
            const TAdvXMLPtr root = Parent(child, count);
            const TAdvXML* found = root->TagByName(sought);
            EXPECT_EQ(found == root->GetChildren().front(), pair.same)
                << sought << " among " << count << " children with " << child;
            if (!pair.same) {
                EXPECT_EQ(found, nullptr) << sought << " among " << count;
            }
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "no pairs for the locale " << uloc_getDefault();
}

// A name that matches exactly is equal before any collator is asked, whatever letters the locale
// tailors; an equal pair that differs in case on such letters still needs the collator, which
// shows that the probe counts.
TEST(TailoredNames, ExactMatchesNeedNoCollator) {
    const std::string names[] = {
        "VeltrixCheckXml",
        "MinBuild",
        "Linkin",
        "ID",
        "Msg",
        "url",
        "Dir",
        "Verzio",
        "Msz",
        "dzs",
        "gy",
        "is",
        "SajatKonyvtarKiindulasiPontja",
        "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p", // Árvíztűrő tükörfúrógép
        std::string(150, 's') + std::string(150, 'z'),       // beyond the short texts
    };
    for (const std::string& name : names) {
        const std::string copy = name;
        const uint64_t before = platform::CollatorComparisons();
        EXPECT_EQ(platform::CompareTextLocale(name, copy), 0) << name;
        EXPECT_TRUE(platform::SameTextLocale(copy, name)) << name;
        EXPECT_EQ(platform::CollatorComparisons(), before) << name;
    }
    const std::string language = std::string(uloc_getDefault()).substr(0, 2);
    for (const TNamePair& pair : kPairs) {
        if (language != pair.language || !pair.same)
            continue;
        const uint64_t before = platform::CollatorComparisons();
        EXPECT_EQ(platform::CompareTextLocale(pair.sought, pair.child), 0) << pair.sought;
        if (platform::CollatorComparisons() > before)
            return;
    }
    ADD_FAILURE() << "no equal pair of " << uloc_getDefault() << " went to the collator";
}

} // namespace
