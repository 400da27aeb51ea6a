// The Windows file API on Windows paths: current directory, folders, existence tests,
// attributes, deletion, copy, rename and the file search.
//
// Attributes on the host: read-only = the owner may not write; hidden = the name begins with
// "."; folders are folders; nothing is "system" or a volume label. Reads follow symbolic links,
// but the file search reports a link to a folder as faReparsePoint without faDirectory, so a
// folder walk never enters it. What changes the file system never follows one: deletion,
// attribute changes, copy and rename act on a link itself, and refuse a path that passes through
// a linked folder below its drive's folder (see PinnedFolder.h), so a link planted in a folder
// never leads them elsewhere. A file that another opener holds locked (see TFileStream's share
// modes) counts as in use: it cannot be deleted or renamed, as on Windows.
#pragma once

#include "platform/FileAttributes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Error codes the find API returns (GetLastError values).
enum : int {
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NO_MORE_FILES = 18,
    ERROR_INVALID_NAME = 123,
};

// GetCurrentDirectoryA: the current drive's current directory, a trailing backslash only for a
// root (C:\). Each drive keeps its own current directory, as "D:sub" paths need.
std::string GetCurrentDirectory();
// SetCurrentDirectoryA: the path is resolved against the current directory (and "D:sub\"
// against drive D's own); false when it names no folder. The host process follows along.
bool SetCurrentDirectory(const std::string& path);

// CreateDirectoryA: one level; false when the name exists (in any letter case) or cannot be made.
bool CreateDirectory(const std::string& path);
// RemoveDirectoryA: an empty folder only.
bool RemoveDirectory(const std::string& path);

// Regular files only, hidden ones included; a link counts as what it names. A named pipe, a
// socket or a device is no file here: nothing the programs look for can be one.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path); // folders only

unsigned GetFileAttributes(const std::string& path); // faInvalid when the name does not exist
// Only faReadOnly has an effect on the host: set, it takes every write permission away; clear
// ("archive only"), it gives the owner write permission back. A link has no attributes of its
// own to set: false, and the file it names keeps its mode.
bool SetFileAttributes(const std::string& path, unsigned attributes);

// DeleteFileA: refuses folders, read-only files and files in use.
bool DeleteFile(const std::string& path);
// CopyFileA: the copy keeps the source's permissions and time; an existing target is replaced
// unless failIfExists, but never a read-only one or one in use. The copy is written beside the
// target and renamed over it, so a failure never leaves a half-written target; a link in the
// target's place is replaced by the copy, never written through.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
// MoveFileA: fails when the target exists (a change of letter case alone is allowed); across
// host file systems a file is copied and the original deleted.
bool MoveFile(const std::string& from, const std::string& to);
bool RenameFile(const std::string& from, const std::string& to); // the class library's name

struct TFindState;
struct TFindAccess;
class TEntryStatus;

// The attributes of a search entry. Folder, hidden and link come with the folder's listing; the
// read-only attribute needs the entry's status, which is read only when a caller asks for it,
// so a walk that looks at folders alone costs no more than listing them. `Attr & mask` asks only
// for the attributes in the mask; converting to unsigned asks for all of them.
class TFindAttr {
public:
    TFindAttr(unsigned attr = 0) : FValue(attr) {}
    operator unsigned() const;
    unsigned operator&(unsigned mask) const;

private:
    friend struct TFindAccess;
    std::shared_ptr<TEntryStatus> FStatus;
    unsigned FValue;
};

// The size of a search entry in bytes (0 for folders), read with the status on first demand.
class TFindSize {
public:
    TFindSize(int64_t size = 0) : FValue(size) {}
    operator int64_t() const;

private:
    friend struct TFindAccess;
    std::shared_ptr<TEntryStatus> FStatus;
    int64_t FValue;
};

// One entry of a file search (the class library's TSearchRec).
struct TSearchRec {
    std::string Name; // CP1250; host characters outside the code page read as "?"
    TFindAttr Attr;   // fa* attributes
    TFindSize Size;   // bytes, 0 for folders
    std::shared_ptr<TFindState> FindHandle; // freed by FindClose, or with the record
};

// FindFirst/FindNext/FindClose with the class library's semantics: 0 when an entry was found,
// else an ERROR_* code. `pattern` is a folder followed by a name mask with "*" and "?" matched
// without regard to letter case ("*.*" matches every name). Entries that carry faHidden,
// faSysFile, faVolumeID or faDirectory are passed only when `attr` holds those attributes.
// "." and ".." are listed in every folder but a drive root, as Windows does. Entries come in
// the order of their upper-cased names, the order an NTFS folder lists. As on Windows, the
// entries are those of the listing: one that vanishes before its turn is still named (its status
// then reads as a writable, empty file or folder), and using it fails the ordinary way.
int FindFirst(const std::string& pattern, unsigned attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// The mask test of the file search, on CP1250 names.
bool MatchesMask(const std::string& name, const std::string& mask);

} // namespace platform
