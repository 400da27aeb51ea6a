// Modal boxes and the window-message pump, reached through one seam: the programs install the Qt
// implementations, tests install recorders that answer as told.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace platform {

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // The plain message box: one OK button, titled with the application title.
    virtual void ShowMessage(const std::string& text) = 0;
    // The application's error box: stop icon, one OK button, the application title; `text` is
    // already in its final form (see ErrorBoxText).
    virtual void ShowError(const std::string& text) = 0;
    // A question with Yes and No buttons and the question icon; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
};

// The installed dialogs; until a program or test installs its own, boxes are written to stderr
// and questions are answered No.
IDialogs& Dialogs();
void SetDialogs(IDialogs* dialogs);

// The application title: the program file's name up to its first dot.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// An exception message as the application's error box shows it: a full stop is appended when the
// last character's code is above that of ".", so texts ending in ")" or "!" get none.
std::string ErrorBoxText(const std::string& message);

// Runs `action` and shows any exception it raises in the application's error box, except EAbort,
// which shows nothing; returns false when it failed. Every event handler of the programs runs
// inside it.
bool RunGuarded(const std::function<void()>& action);

// Processes the window messages that are waiting, then returns. The GUI installs the real pump.
void ProcessMessages();
void SetMessagePump(std::function<void()> pump);

// ProcessMessages for a loop of many short steps: the waiting messages are handed over only once
// `interval` has passed since the last hand-over, so the window still repaints and reacts about
// as often as the screen refreshes, instead of once per step. A step that took longer than the
// interval is therefore always followed by a hand-over.
class TMessagePacer {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    // At most 100 hand-overs a second: a click waits at most this long (plus the current step).
    static constexpr std::chrono::milliseconds DefaultInterval{10};

    // The interval counts from now; an empty clock is the steady clock.
    explicit TMessagePacer(std::chrono::steady_clock::duration interval = DefaultInterval,
                           TClock clock = {});

    // Processes the waiting messages when the interval has passed; true when it did.
    bool ProcessMessages();

private:
    std::chrono::steady_clock::time_point Now() const;

    std::chrono::steady_clock::duration FInterval;
    TClock FClock;
    std::chrono::steady_clock::time_point FLast;
};

} // namespace platform
