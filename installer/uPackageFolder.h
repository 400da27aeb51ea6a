// The naming rules of a package folder and its installation: where the client program lies,
// what a package's name allows, where the notes page lies, what a replacement file replaces.
#pragma once

#include <string>
#include <vector>

namespace installer {

// The client program of the installation whose package folder is `packageDir` (with trailing
// backslash): every "vnp\" in any letter case removed, then "veltrixcli.exe".
std::string ClientProgramPath(const std::string& packageDir);

// The update notes page beside a client program: every "veltrixcli.exe" in any letter case
// replaced by "veltrixmanual\update.html".
std::string NotesPagePath(const std::string& clientExe);

// The file a replacement file takes the place of: its name without any ".new", in any letter case.
std::string ReplacementTarget(const std::string& fileName);

// True when the name carries a new client program (the marker is case-sensitive).
bool CarriesClient(const std::string& packageName);

// How many update runs a package may take: the digit right after the first "RES" (case-
// sensitive), or 1 without that marker. Any other character after it raises EConvertError.
int UpdateRunsAllowed(const std::string& packageName);

// The names of the regular files (not folders, nor pipes, sockets or devices; a link counts as
// what it names) that match a pattern such as "C:\x\VNP\*.tar", whatever their attributes, in
// the order the file search gives them.
std::vector<std::string> FindFileNames(const std::string& pattern);
// The same names sorted case-insensitively in the user's locale.
std::vector<std::string> SortedFileNames(const std::string& pattern);

// Deletes every file that matches the pattern; files that refuse are left.
void DeleteMatchingFiles(const std::string& pattern);

// Removes what client replacements killed half-way left beside the client program `clientExe`:
// hidden temporary files of the replacement's name that this user owns and no process has open,
// so never one that a live replacement still writes.
void RemoveStaleClientTemporaries(const std::string& clientExe);

} // namespace installer
