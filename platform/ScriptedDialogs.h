// Boxes that nobody has to answer, for programs run by tests as processes of their own: when the
// environment variable VELTRIX_DIALOG_LOG names a file (a host path), the programs show no modal
// box or window that would wait for an operator; each one is appended to that file as one line,
// and questions take their answers from VELTRIX_DIALOG_ANSWERS ("yes,no,yes": one word per
// question in order, "yes" in any letter case for Yes, anything else and every question after
// the list for No).
//
// A line is its fields joined by a tab and ended by "\n": "message", "error" or "question", the
// box's title, its text, and for a question the answer given ("yes" or "no"); the update notes
// window writes "notes" and the page it would show. Texts are the CP1250 bytes as they are,
// except that a control character is written as "^" and the character 64 above it (tab "^I",
// line feed "^J", carriage return "^M") and "^" itself as "^^", so every box stays one line and
// reads back unchanged.
#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr char DialogLogVariable[] = "VELTRIX_DIALOG_LOG";
inline constexpr char DialogAnswersVariable[] = "VELTRIX_DIALOG_ANSWERS";

// The file VELTRIX_DIALOG_LOG names; empty when the variable is unset or empty.
std::string DialogLogFile();

// Appends one line of these fields to the log file. Several processes may write to one log: the
// line goes out in a single append. A log that cannot be written gets the line on stderr
// instead; the caller is a dialog, which must not fail.
void AppendDialogLogLine(const std::string& logFile, const std::vector<std::string>& fields);

// The lines of a log, each split into its fields with the escapes undone. A missing file reads
// as no lines.
std::vector<std::vector<std::string>> ReadDialogLog(const std::string& logFile);

// The dialogs seam writing to a log, answering from a list.
class TScriptedDialogs : public IDialogs {
public:
    // `answers` in the form of VELTRIX_DIALOG_ANSWERS.
    TScriptedDialogs(std::string logFile, const std::string& answers);

    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;

private:
    std::string FLogFile;
    std::deque<bool> FAnswers;
};

// The scripted dialogs the environment asks for; none when VELTRIX_DIALOG_LOG is unset or empty.
std::unique_ptr<TScriptedDialogs> ScriptedDialogsFromEnvironment();

} // namespace platform
