/*
 * Writes dialogs as tab-separated lines of a log file instead of showing them, and answers yes/no
 * questions from a comma-separated list. Fields are escaped so that one record stays one line;
 * ReadDialogLog splits and unescapes them again. TScriptedDialogs takes the answers in order, and
 * ScriptedDialogsFromEnvironment builds one only when the log variable is set.
 */
#include "platform/ScriptedDialogs.h"

#include "platform/HostFiles.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace platform {
namespace {

constexpr char Escape = '^';
constexpr char FieldSeparator = '\t';

// '^' is doubled, and control characters and DEL become '^' plus the code XOR 0x40: tab (0x09)
// becomes "^I", newline (0x0A) "^J", DEL "^?", so no field holds a separator or line end.
std::string EscapeField(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == Escape) {
            escaped += "^^";
        } else if (code < 0x20 || code == 0x7F) {
            escaped += Escape;
            escaped += static_cast<char>(code ^ 0x40);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string UnescapeField(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '^' with nothing after it stays as it is; "^^" gives '^' and "^J" a newline.
        if (text[i] != Escape || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const char next = text[++i];
        plain +=
            next == Escape ? Escape : static_cast<char>(static_cast<unsigned char>(next) ^ 0x40);
    }
    return plain;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, FieldSeparator);)
        fields.push_back(UnescapeField(field));
    // getline drops a trailing empty field, so "a\t" would give only {"a"}; this restores {"a",
    // ""}.
    if (!line.empty() && line.back() == FieldSeparator)
        fields.emplace_back();
    return fields;
}

// The whole line in one append, so that lines of several processes never interleave.
bool AppendLine(const std::string& logFile, const std::string& line) {
    // O_APPEND makes each write land at the current end; a new log is readable by its owner only.
    THostFd fd(OpenHostFile(logFile, O_WRONLY | O_APPEND | O_CREAT, 0600));
    return fd.IsOpen() && WriteAll(fd.Get(), line) && fd.Close();
}

std::deque<bool> ParseAnswers(const std::string& answers) {
    std::deque<bool> parsed;
    std::stringstream stream(answers);
    for (std::string word; std::getline(stream, word, ',');)
        parsed.push_back(SameTextAscii(Trim(word), "yes"));
    return parsed;
}

} // namespace

std::string DialogLogFile() {
    const char* file = std::getenv(DialogLogVariable);
    return file ? file : "";
}

void AppendDialogLogLine(const std::string& logFile, const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i > 0 ? std::string(1, FieldSeparator) : std::string()) + EscapeField(fields[i]);
    line += '\n';
    // A failed append does not throw: the record goes to stderr instead.
    if (!AppendLine(logFile, line))
        std::fprintf(stderr, "dialog log %s cannot be written: %s", logFile.c_str(), line.c_str());
}

std::vector<std::vector<std::string>> ReadDialogLog(const std::string& logFile) {
    std::vector<std::vector<std::string>> lines;
    std::string log;
    if (!ReadHostFile(logFile, log))
        return lines;
    std::stringstream in(log);
    // A final newline yields no empty record.
    for (std::string line; std::getline(in, line);)
        lines.push_back(SplitFields(line));
    return lines;
}

TScriptedDialogs::TScriptedDialogs(std::string logFile, const std::string& answers)
    : FLogFile(std::move(logFile)), FAnswers(ParseAnswers(answers)) {}

void TScriptedDialogs::ShowMessage(const std::string& text) {
    AppendDialogLogLine(FLogFile, {"message", ApplicationTitle(), text});
}

void TScriptedDialogs::ShowError(const std::string& text) {
    AppendDialogLogLine(FLogFile, {"error", ApplicationTitle(), text});
}

bool TScriptedDialogs::AskYesNo(const std::string& text, const std::string& title) {
    bool yes = false;
    // One answer per question, in order; once the list runs out, every question gets no, and each
    // is logged with the answer given.
    if (!FAnswers.empty()) {
        yes = FAnswers.front();
        FAnswers.pop_front();
    }
    AppendDialogLogLine(FLogFile, {"question", title, text, yes ? "yes" : "no"});
    return yes;
}

std::unique_ptr<TScriptedDialogs> ScriptedDialogsFromEnvironment() {
    const std::string logFile = DialogLogFile();
    // No log file named, no scripted dialogs; a missing answers variable means every question is
    // answered no.
    if (logFile.empty())
        return nullptr;
    const char* answers = std::getenv(DialogAnswersVariable);
    return std::make_unique<TScriptedDialogs>(logFile, answers ? answers : "");
}

} // namespace platform
