/*
 * Checks three dialog helpers: how error box text is finished, the guard that turns a thrown
 * exception into an error box, and the pacer that decides when to hand control to the message
 * pump. Boxes are captured by TRecordingDialogs rather than shown. The pacer is given a clock
 * lambda, so each step advances the time by hand and the outcome depends only on the steps'
 * durations.
 */
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "tests/common/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::EFOpenError;

namespace {

// A message gets a full stop only when its last character sorts above the full stop. Rows ending
// in '.', '!', ')' or a space, all at or below it, stay unchanged. A letter, including a byte
// above 127, gets one, and the empty message stays empty.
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
    veltrixtest::TRecordingDialogs dialogs;
    platform::SetApplicationTitle("veltrixcheck.exe");
    EXPECT_FALSE(platform::RunGuarded([] { throw EFOpenError("Cannot open file x"); }));
    EXPECT_TRUE(platform::RunGuarded([] {}));
    // The silent exception fails the action and shows nothing.
    EXPECT_FALSE(platform::RunGuarded([] { throw platform::EAbort("Operation aborted"); }));
    // Only the first guard produced a box: the successful run shows nothing, and EAbort fails
    // silently.
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].kind, veltrixtest::TRecordedBox::Error);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Cannot open file x.");
    // The box title is the application title without its .exe extension.
    EXPECT_EQ(dialogs.Boxes()[0].title, "veltrixcheck");
}

TEST(MessagePacer, HandsOverOnlyAfterTheIntervalCountedFromTheLastHandOver) {
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now{};
    int pumped = 0;
    platform::SetMessagePump([&] { ++pumped; });
    // The clock lambda returns now, so the pacer sees only the time each step adds to it.
    platform::TMessagePacer pacer(10ms, [&] { return now; });
    // Steps of the loop, each with the time it took and whether messages follow it.
    const struct {
        std::chrono::milliseconds Took;
        bool HandedOver;
    } steps[] = {
        {0ms, false},  {4ms, false}, {5ms, false}, {1ms, true}, // 10 ms since the pacer was made
        {9ms, false},  {1ms, true},                             // 10 ms since the last hand-over
        {250ms, true},                                          // a long step: at once after it
        {0ms, false},
    };
    int expected = 0;
    for (const auto& step : steps) {
        now += step.Took;
        // ProcessMessages returns whether it called the pump, and pumped counts the calls, so the
        // two must move together. The long step hands over at once because the interval is
        // measured from the last hand-over.
        EXPECT_EQ(pacer.ProcessMessages(), step.HandedOver) << step.Took.count();
        expected += step.HandedOver ? 1 : 0;
        EXPECT_EQ(pumped, expected);
    }
    // Clears the global pump so it no longer calls a lambda that holds references to this test's
    // locals.
    platform::SetMessagePump(nullptr);
}

} // namespace
