/*
 * Reads and edits ini text by working directly on its bytes. Each call splits the lines, finds the
 * first section whose name matches regardless of case, and parses lines one at a time, so lines it
 * does not touch keep their bytes, comments and line ends. RewriteIniFile takes a held
 * THostWriteLock, reads the file, lets a caller's change edit a TIniText and replaces the file's
 * contents. TIniFile resolves the profile path and loads the file afresh on every read. Its
 * WriteString locks the folder and writes through RewriteIniFile.
 */
#include "platform/IniFiles.h"

#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/HostFiles.h"
#include "platform/HostNames.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/Text.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {
namespace {

struct TLine {
    size_t Begin; // first byte of the content
    size_t End;   // one past the content, where the line end starts
    size_t Next;  // one past the line end
};

std::vector<TLine> SplitLines(const std::string& bytes) {
    std::vector<TLine> lines;
    // The mark is not a line of its own. The first line starts after it, and it stays in the bytes
    // when they are written back.
    size_t begin = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a UTF-8 mark
    while (begin < bytes.size()) {
        // "\r\n", "\n" and a lone "\r" each end a line. For example, "a\r\nb" gives {0,1,3} and
        // {3,4,4}. A final line end does not add an empty line after it.
        size_t end = bytes.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = bytes.size();
        size_t next = end;
        if (next < bytes.size())
            next += bytes.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({begin, end, next});
        begin = next;
    }
    return lines;
}

// New lines take the style of the file's first line end. A file with none gets "\r\n".
std::string LineEnd(const std::string& bytes) {
    const size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos)
        return "\r\n";
    return bytes.compare(at, 2, "\r\n") == 0 ? "\r\n" : bytes.substr(at, 1);
}

enum class TKind { Other, Section, Key };

struct TParsed {
    TKind Kind = TKind::Other;
    std::string_view Name;
    std::string_view Value;
};

// Text after ']' is ignored. A header without ']' takes the rest of the line. A line without '='
// is neither a key nor a section.
TParsed Parse(std::string_view content) {
    const std::string_view line = TrimView(content);
    if (line.empty() || line[0] == ';')
        return {};
    if (line[0] == '[') {
        const size_t close = line.find(']');
        return {TKind::Section,
                TrimView(line.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                        : close - 1)),
                {}};
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return {};
    return {TKind::Key, TrimView(line.substr(0, eq)), TrimView(line.substr(eq + 1))};
}

struct TSectionSpan {
    size_t Header; // line index of "[name]"
    size_t End;    // line index of the next section, or the line count
};

std::optional<TSectionSpan> FindSection(const std::string& bytes, const std::vector<TLine>& lines,
                                        std::string_view section) {
    // Only the first section with a matching name counts. Later ones of the same name are not read
    // or written.
    for (size_t i = 0; i < lines.size(); ++i) {
        const TParsed p =
            Parse(std::string_view(bytes).substr(lines[i].Begin, lines[i].End - lines[i].Begin));
        if (p.Kind != TKind::Section || !SameFileName(p.Name, section))
            continue;
        size_t end = i + 1;
        // The span ends at the next header of any name.
        while (end < lines.size() && Parse(std::string_view(bytes).substr(
                                               lines[end].Begin, lines[end].End - lines[end].Begin))
                                             .Kind != TKind::Section)
            ++end;
        return TSectionSpan{i, end};
    }
    return std::nullopt;
}

std::string Unquoted(std::string_view value) {
    // Only one pair of matching quotes is taken off. "'x" and a lone quote stay as they are.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

bool HoldsLineBreakOrNul(std::string_view text) {
    // The explicit length puts the NUL into the set. A plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsWritableName(std::string_view name, std::string_view forbidden) {
    // A name with edge whitespace would come back trimmed by Parse, and a line break or the
    // forbidden character would split or end it, so it could not be found again.
    return !name.empty() && TrimView(name) == name && !HoldsLineBreakOrNul(name) &&
           name.find_first_of(forbidden) == std::string_view::npos;
}

} // namespace

std::optional<std::string> TIniText::Read(std::string_view section, std::string_view key) const {
    const auto lines = SplitLines(FBytes);
    const auto span = FindSection(FBytes, lines, section);
    if (!span)
        return std::nullopt;
    // The first matching key in the section wins.
    for (size_t i = span->Header + 1; i < span->End; ++i) {
        const TParsed p =
            Parse(std::string_view(FBytes).substr(lines[i].Begin, lines[i].End - lines[i].Begin));
        if (p.Kind == TKind::Key && SameFileName(p.Name, key))
            return Unquoted(p.Value);
    }
    return std::nullopt;
}

bool TIniText::HasSection(std::string_view section) const {
    return FindSection(FBytes, SplitLines(FBytes), section).has_value();
}

std::vector<std::string> TIniText::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const auto lines = SplitLines(FBytes);
    const auto span = FindSection(FBytes, lines, section);
    for (size_t i = span ? span->Header + 1 : 0; span && i < span->End; ++i) {
        const TParsed p =
            Parse(std::string_view(FBytes).substr(lines[i].Begin, lines[i].End - lines[i].Begin));
        // A line such as "=v" yields no name.
        if (p.Kind == TKind::Key && !p.Name.empty())
            names.emplace_back(p.Name);
    }
    return names;
}

bool TIniText::Write(std::string_view section, std::string_view key, std::string_view value) {
    // A key starting with '[' would parse as a header, and one starting with ';' as a comment.
    if (!IsWritableName(section, "]") || !IsWritableName(key, "=") || key[0] == '[' ||
        key[0] == ';' || HoldsLineBreakOrNul(value))
        return false;
    const auto lines = SplitLines(FBytes);
    const auto span = FindSection(FBytes, lines, section);
    const std::string eol = LineEnd(FBytes);
    if (!span) {
        // A text without a final line end gets one first, so the header starts its own line.
        const bool open = !FBytes.empty() && FBytes.back() != '\n' && FBytes.back() != '\r';
        FBytes += (open ? eol : "") + "[" + std::string(section) + "]" + eol + std::string(key) +
                  "=" + std::string(value) + eol;
        return true;
    }
    // The new key goes after the section's last non-blank line, so blank lines before the next
    // header stay after it.
    size_t last = span->Header; // the last non-empty line of the section
    for (size_t i = span->Header + 1; i < span->End; ++i) {
        const std::string_view content(FBytes.data() + lines[i].Begin,
                                       lines[i].End - lines[i].Begin);
        const TParsed p = Parse(content);
        if (p.Kind == TKind::Key && SameFileName(p.Name, key)) {
            // The name is copied before the replace changes FBytes, which it points into. Only the
            // content is replaced, so the line end and the stored key's spelling stay, while
            // spacing and quotes are dropped.
            FBytes.replace(lines[i].Begin, content.size(),
                           std::string(p.Name) + "=" + std::string(value));
            return true;
        }
        if (!TrimView(content).empty())
            last = i;
    }
    const TLine& after = lines[last];
    const std::string entry = std::string(key) + "=" + std::string(value);
    // For example, "[s]" alone becomes "[s]\r\nk=v".
    if (after.Next == after.End) // the file's last line, without a line end
        FBytes.insert(after.Next, eol + entry);
    else
        FBytes.insert(after.Next, entry + eol);
    return true;
}

bool TIniText::AddSection(std::string_view section) {
    if (!IsWritableName(section, "]"))
        return false;
    if (HasSection(section))
        return true;
    const std::string eol = LineEnd(FBytes);
    const bool open = !FBytes.empty() && FBytes.back() != '\n' && FBytes.back() != '\r';
    FBytes += (open ? eol : "") + "[" + std::string(section) + "]" + eol;
    return true;
}

bool RewriteIniFile(const THostWriteLock& lock, const std::string& hostPath,
                    std::optional<mode_t> mode, const std::function<bool(TIniText&)>& change) {
    const auto failWith = [](int error) {
        errno = error;
        return false;
    };
    if (!lock.IsHeld())
        return failWith(lock.Error());
    std::string bytes;
    struct stat info {};
    // lstat looks at a link itself, so a link in the file's place is refused with ELOOP.
    const bool exists = ::lstat(hostPath.c_str(), &info) == 0;
    if (exists) {
        if (S_ISLNK(info.st_mode))
            return failWith(ELOOP);
        if (!S_ISREG(info.st_mode))
            return failWith(EISDIR);
        // Only the owner's write bit is checked.
        if ((info.st_mode & S_IWUSR) == 0)
            return failWith(EACCES);
        if (IsHostFileInUse(hostPath))
            return failWith(EBUSY);
        if (!ReadHostFile(hostPath, bytes, false))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    TIniText text(std::move(bytes));
    // A refused change writes nothing.
    if (!change(text))
        return failWith(EINVAL);
    // All permission bits of the existing file are kept. A new file gets the umask's mode, and an
    // explicit `mode` overrides both.
    const mode_t kept = exists ? info.st_mode & 07777 : NewFileMode();
    return ReplaceHostFileContents(hostPath, text.Bytes(), mode.value_or(kept));
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ProfilePath() const {
    // For example, "app.ini" becomes WindowsFolder() + "\\app.ini".
    if (FFileName.find_first_of("\\/:") == std::string::npos)
        return WindowsFolder() + "\\" + FFileName;
    return FFileName;
}

TIniText TIniFile::Load() const {
    std::string bytes;
    try {
        // A failed read and a thrown path error both give empty text, so every reader returns its
        // default.
        if (!ReadHostFile(HostPathForFile(ProfilePath()), bytes))
            bytes.clear();
    } catch (const Exception&) {
        bytes.clear();
    }
    return TIniText(std::move(bytes));
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    return Load().Read(section, key).value_or(def);
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const auto value = Load().Read(section, key);
    // Text that does not parse as a number also gives `def`.
    return value ? StrToIntDef(*value, def) : def;
}

bool TIniFile::SectionExists(const std::string& section) const {
    return Load().HasSection(section);
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Load().Read(section, key).has_value();
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    const auto fail = [&]() -> void { throw EIniFileException("Unable to write to " + FFileName); };
    const auto locate = [&]() {
        try {
            return LocateHostFile(ProfilePath());
        } catch (const Exception&) {
            fail();
        }
        // Reached by no path, since fail() throws. It only gives the lambda its return type.
        return THostFile{};
    };
    // The folder to lock comes from a lookup made before the lock is held.
    const THostWriteLock lock(locate().Path);
    if (!lock.IsHeld())
        fail();
    // Under the lock, so that a file another writer has just created is the one written.
    const THostFile host = locate();
    if (!RewriteIniFile(lock, host.Path, std::nullopt,
                        [&](TIniText& text) { return text.Write(section, key, value); }))
        fail();
}

} // namespace platform
