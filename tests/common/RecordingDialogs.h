// A dialogs seam for tests: records every box and answers questions as the test says. While it
// lives it is also the process's dialogs, for code that reaches them through the platform.
#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace veltrixtest {

struct TRecordedBox {
    enum Kind { Message, Error, Question } kind;
    std::string text;
    std::string title;
};

class TRecordingDialogs : public platform::IDialogs {
public:
    TRecordingDialogs() : FPrevious(platform::Dialogs()) { platform::SetDialogs(this); }
    ~TRecordingDialogs() override { platform::SetDialogs(&FPrevious); }
    TRecordingDialogs(const TRecordingDialogs&) = delete;
    TRecordingDialogs& operator=(const TRecordingDialogs&) = delete;

    void ShowMessage(const std::string& text) override {
        Show({TRecordedBox::Message, text, platform::ApplicationTitle()});
    }
    void ShowError(const std::string& text) override {
        Show({TRecordedBox::Error, text, platform::ApplicationTitle()});
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        Show({TRecordedBox::Question, text, title});
        if (FAnswers.empty())
            return false;
        const bool yes = FAnswers.front();
        FAnswers.pop_front();
        return yes;
    }

    // Keeps every box open before it is answered: `whileOpen` runs with the box as it is shown,
    // and processes the window messages for a while as a box's own loop does while a person reads
    // it (RunModalLoopFor, tests/common/ModalLoop.h). What the program armed before the box, a
    // timer or a queued call, then gets its chance to run behind it, as it would on a desktop.
    void HoldEachBoxOpen(std::function<void(const TRecordedBox&)> whileOpen) {
        FWhileOpen = std::move(whileOpen);
    }
    // The answers the next questions get, in order (No once they run out).
    void AnswerNext(bool yes) { FAnswers.push_back(yes); }
    const std::vector<TRecordedBox>& Boxes() const { return FBoxes; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : FBoxes)
            texts.push_back(box.text);
        return texts;
    }
    void Clear() { FBoxes.clear(); }

private:
    void Show(TRecordedBox box) {
        FBoxes.push_back(box);
        if (FWhileOpen)
            FWhileOpen(box);
    }

    platform::IDialogs& FPrevious;
    std::function<void(const TRecordedBox&)> FWhileOpen;
    std::vector<TRecordedBox> FBoxes;
    std::deque<bool> FAnswers;
};

} // namespace veltrixtest
