// A dialogs seam for tests: records every box and answers questions as the test says. While it
// lives it is also the process's dialogs, for code that reaches them through the platform.
#pragma once

#include "platform/Dialogs.h"

#include <deque>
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
        FBoxes.push_back({TRecordedBox::Message, text, platform::ApplicationTitle()});
    }
    void ShowError(const std::string& text) override {
        FBoxes.push_back({TRecordedBox::Error, text, platform::ApplicationTitle()});
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        FBoxes.push_back({TRecordedBox::Question, text, title});
        if (FAnswers.empty())
            return false;
        const bool yes = FAnswers.front();
        FAnswers.pop_front();
        return yes;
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
    platform::IDialogs& FPrevious;
    std::vector<TRecordedBox> FBoxes;
    std::deque<bool> FAnswers;
};

} // namespace veltrixtest
