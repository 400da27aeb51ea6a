/*
 * Holds the process-wide state behind the dialog seam: the installed IDialogs with a console
 * fallback, the application title and the message pump. RunGuarded turns the exceptions of an
 * action into error boxes. TMessagePacer limits how often the pump runs, using a clock that can be
 * replaced.
 */
#include "platform/Dialogs.h"

#include "platform/Exceptions.h"

#include <cstdio>

namespace platform {
namespace {

class ConsoleDialogs : public IDialogs {
public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", ApplicationTitle().c_str(), text.c_str());
    }
    void ShowError(const std::string& text) override { ShowMessage(text); }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        // On the console nobody can answer, so the question is answered No and the text says so.
        std::fprintf(stderr, "%s: %s (No)\n", title.c_str(), text.c_str());
        return false;
    }
};

ConsoleDialogs gConsoleDialogs;
IDialogs* gDialogs = &gConsoleDialogs;
std::string gApplicationTitle;
std::function<void()> gMessagePump;

} // namespace

IDialogs& Dialogs() {
    return *gDialogs;
}
void SetDialogs(IDialogs* dialogs) {
    // Passing null restores the console fallback, so Dialogs() always has something to
    // dereference.
    gDialogs = dialogs ? dialogs : &gConsoleDialogs;
}

std::string ApplicationTitle() {
    return gApplicationTitle;
}
void SetApplicationTitle(const std::string& title) {
    // For example, "tool.exe" becomes "tool"; with no dot, find returns npos and the whole title
    // is kept.
    gApplicationTitle = title.substr(0, title.find('.'));
}

std::string ErrorBoxText(const std::string& message) {
    // The byte is compared as unsigned, so characters above 127 count as above ".". "Disk full"
    // becomes "Disk full."; "Failed (3)" keeps its ")" (0x29, below 0x2E) unchanged; an empty
    // message stays empty.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

bool RunGuarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const EAbort&) {
        // Given up on purpose: whoever gave it up has nothing to tell the operator.
    } catch (const Exception& e) {
        Dialogs().ShowError(ErrorBoxText(e.Message()));
    } catch (const std::exception& e) {
        Dialogs().ShowError(ErrorBoxText(e.what()));
    }
    return false;
}

void ProcessMessages() {
    // With no pump installed, nothing happens.
    if (gMessagePump)
        gMessagePump();
}

void SetMessagePump(std::function<void()> pump) {
    gMessagePump = std::move(pump);
}

TMessagePacer::TMessagePacer(std::chrono::steady_clock::duration interval, TClock clock)
    : FInterval(interval), FClock(std::move(clock)), FLast(Now()) {}

std::chrono::steady_clock::time_point TMessagePacer::Now() const {
    return FClock ? FClock() : std::chrono::steady_clock::now();
}

bool TMessagePacer::ProcessMessages() {
    const auto now = Now();
    // With a 10 ms interval and the last hand-over at 0, a call at 7 ms returns false and a call
    // at 12 ms runs the pump.
    if (now - FLast < FInterval)
        return false;
    platform::ProcessMessages();
    // Counted from the end of the hand-over: a long repaint does not make the next one due at once.
    FLast = Now();
    return true;
}

} // namespace platform
