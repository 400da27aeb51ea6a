// A dialogs seam for tests: records every box and answers questions as the test says.
#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <string>
#include <vector>

struct RecordedBox {
    enum Kind { Message, Error, Question } kind;
    std::string text;
    std::string title;
};

class RecordingDialogs : public platform::IDialogs {
public:
    RecordingDialogs() { platform::SetDialogs(this); }
    ~RecordingDialogs() override { platform::SetDialogs(nullptr); }

    void ShowMessage(const std::string& text) override {
        FBoxes.push_back({RecordedBox::Message, text, platform::ApplicationTitle()});
    }
    void ShowError(const std::string& text) override {
        FBoxes.push_back({RecordedBox::Error, text, platform::ApplicationTitle()});
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        FBoxes.push_back({RecordedBox::Question, text, title});
        if (FAnswers.empty())
            return false;
        const bool yes = FAnswers.front();
        FAnswers.pop_front();
        return yes;
    }

    // The answers the next questions get, in order (No once they run out).
    void AnswerNext(bool yes) { FAnswers.push_back(yes); }
    const std::vector<RecordedBox>& Boxes() const { return FBoxes; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : FBoxes)
            texts.push_back(box.text);
        return texts;
    }
    void Clear() { FBoxes.clear(); }

private:
    std::vector<RecordedBox> FBoxes;
    std::deque<bool> FAnswers;
};
