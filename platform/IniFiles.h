// Windows ini files (the private-profile functions behind the class library's TIniFile).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// The bytes of one ini file and the profile functions' reading and writing of them.
//
// Lines end with CR LF, LF or a lone CR. "[name]" opens a section; "name=value" is a key; lines
// that begin with ";" are comments. Section and key names are compared without regard to
// letter case; the first section and the first key of a name count. A write changes only the
// bytes of its one key's line (or adds one line, or a section at the end): every other byte of
// the file, comments, order and line ends included, stays as it was.
class TIniText {
public:
    TIniText() = default;
    explicit TIniText(std::string bytes) : FBytes(std::move(bytes)) {}

    // The value as GetPrivateProfileStringA gives it: trimmed, one pair of enclosing quotes
    // (double or single) removed. None when the section or the key is missing.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    std::vector<std::string> KeyNames(std::string_view section) const;

    // WritePrivateProfileStringA for one key: an existing key's line becomes "name=value" (the
    // name as the file spells it); a new key goes after the last non-empty line of its section;
    // a new section goes at the end of the file. New lines take the file's own line end (CR LF
    // for a new file). False, and nothing changed, for a name or value the format cannot hold:
    // an empty name, a line break or NUL, "=" in a key or "]" in a section, or blanks around a
    // name, which a reader would lose.
    bool Write(std::string_view section, std::string_view key, std::string_view value);
    // Adds an empty section at the end when there is none of that name.
    bool AddSection(std::string_view section);

    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

class THostWriteLock;

// One change of the ini file at host path `hostPath` that loses no other writer's change: the
// caller holds `lock` on it (see THostWriteLock), the file is read as it is now, `change` alters
// the text and the result takes the file's place with `mode` (none: the file's own mode, or what
// a plain creation gives). A missing file starts empty. False, with errno saying why and the
// file as it was, when the file is not a plain writable file (a symbolic link in its place is
// refused with ELOOP, since what it names is not the suite's to change; a read-only file with
// EACCES; a file another opener holds with EBUSY), cannot be read or written whole, or `change`
// refuses (EINVAL).
bool RewriteIniFile(const THostWriteLock& lock, const std::string& hostPath,
                    std::optional<mode_t> mode, const std::function<bool(TIniText&)>& change);

// The class library's ini file on a Windows path. A name without a folder refers to the Windows
// folder (C:\windows), as the profile functions have it. Nothing is cached: every read reads the
// file and every write goes straight to it.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    // A missing or unreadable file, section or key gives the default.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // The value read as an integer the class library's way (StrToIntDef of Convert.h); any
    // other text gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // Creates the file, the section and the key when missing, never a missing folder. Fails
    // with EIniFileException "Unable to write to %s" (the file name as given) when the file
    // cannot be written: a missing folder, a read-only file, a symbolic link in the file's
    // place, a name or value the format cannot hold. The file is read again at the write and
    // only the one key changes, under a lock that every writer of the suite takes, so changes
    // other processes made meanwhile stay; the write replaces the file at once, so a failure
    // leaves it as it was.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // The profile functions' flush; writes are never held back, so there is nothing to do.
    void UpdateFile() {}

    const std::string& FileName() const { return FFileName; }

private:
    std::string ProfilePath() const;
    TIniText Load() const;

    std::string FFileName;
};

} // namespace platform
