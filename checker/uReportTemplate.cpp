/*
 * Fills the report template using string work only. FillReportTemplate first turns every line
 * break into CR LF. It then cuts out the first row block, repeats it once per row through FillRow,
 * replaces the made-at placeholder, and normalizes the line breaks again. ReplacePlaceholder scans
 * the text byte by byte and asks the locale comparison only where MayStartMatch allows a match to
 * begin.
 */
#include "checker/uReportTemplate.h"

#include "platform/Text.h"

namespace checker {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A placeholder that begins with an ASCII sign ("$") can only match where that very byte
// stands; the locale comparison is asked only there.
bool MayStartMatch(char candidate, char placeholderStart) {
    const auto code = static_cast<unsigned char>(placeholderStart);
    // A non-ASCII byte or a letter may start a case-insensitive match, so only other ASCII signs
    // need an exact byte.
    if (code >= 0x80 || IsAsciiLetter(placeholderStart))
        return true;
    return candidate == placeholderStart;
}

} // namespace

std::string WithCrLfLines(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16 + 2);
    size_t i = 0;
    while (i < text.size()) {
        const size_t lineEnd = text.find_first_of("\r\n", i);
        if (lineEnd == std::string_view::npos) {
            lines.append(text.substr(i));
            lines.append("\r\n");
            break;
        }
        lines.append(text.substr(i, lineEnd - i));
        lines.append("\r\n");
        i = lineEnd + 1;
        // A CR directly followed by LF is one break, so "a\r\nb" gives two lines with no empty
        // line between them.
        if (text[lineEnd] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
    }
    return lines;
}

std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder,
                               std::string_view value) {
    if (placeholder.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // The bounds test keeps the compared window as long as the placeholder. A match skips the
        // whole placeholder, so "$Url$Url" with the value "x" becomes "xx".
        if (i + placeholder.size() <= text.size() && MayStartMatch(text[i], placeholder[0]) &&
            platform::SameTextLocale(text.substr(i, placeholder.size()), placeholder)) {
            result.append(value);
            i += placeholder.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::string FillRow(std::string_view rowBlock, const TReportRowValues& row) {
    std::string filled(rowBlock);
    for (size_t i = 0; i < RowPlaceholders.size(); ++i)
        filled = ReplacePlaceholder(filled, RowPlaceholders[i], row[i]);
    return filled;
}

std::string FillReportTemplate(std::string_view templateText,
                               const std::vector<TReportRowValues>& rows, std::string_view madeAt) {
    std::string document = WithCrLfLines(templateText);
    const std::string_view start = RowBlockStart;
    const std::string_view end = RowBlockEnd;
    const size_t blockStart = document.find(start);
    const size_t blockEnd = blockStart == std::string::npos
                                ? std::string::npos
                                : document.find(end, blockStart + start.size());
    if (blockEnd != std::string::npos) {
        const std::string rowBlock =
            document.substr(blockStart + start.size(), blockEnd - blockStart - start.size());
        std::string filledRows;
        for (const auto& row : rows)
            filledRows += FillRow(rowBlock, row);
        // The replaced span runs from the start marker through the end marker, so both markers
        // vanish. With no rows, the block simply disappears.
        document.replace(blockStart, blockEnd + end.size() - blockStart, filledRows);
    }
    // Inserted values may bring their own line breaks, so the lines are normalized once more after
    // filling.
    return WithCrLfLines(ReplacePlaceholder(document, MadeAtPlaceholder, madeAt));
}

} // namespace checker
