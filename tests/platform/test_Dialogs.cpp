#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "tests/common/RecordingDialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBox, AppendsAFullStopOnlyAfterCharactersAboveIt) {
    struct Case {
        std::string message;
        std::string shown;
    } cases[] = {
        {"Cannot open file C:\\x.xml", "Cannot open file C:\\x.xml."},
        {"Fel\xE9", "Fel\xE9."},
        {"Friss\xEDt\xE9si hiba. (a.tar)", "Friss\xEDt\xE9si hiba. (a.tar)"},
        {"Vigy\xE1zat!", "Vigy\xE1zat!"},
        {"k\xE9sz.", "k\xE9sz."},
        {"Veltrixcli.exe nincs meg. ", "Veltrixcli.exe nincs meg. "},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ErrorBoxText(c.message), c.shown) << c.message;
}

TEST(ErrorBox, GuardShowsTheExceptionAndReportsFailure) {
    RecordingDialogs dialogs;
    platform::SetApplicationTitle("veltrixcheck.exe");
    EXPECT_FALSE(platform::RunGuarded([] { throw EFOpenError("Cannot open file x"); }));
    EXPECT_TRUE(platform::RunGuarded([] {}));
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, RecordedBox::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Cannot open file x.");
    EXPECT_EQ(dialogs.Boxes()[0].title, "veltrixcheck");
}

} // namespace
