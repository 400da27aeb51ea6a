// Makes sure a folder path exists, creating each missing level in turn.
#pragma once

#include <string>

// Walks Path level by level ("C:\", "Data\", "params\"), creating each level and making it the
// current directory, so every level is resolved inside the one before it; a relative path starts
// from the current directory, and "D:sub\" from drive D's own. True when every level became
// current; the first level that cannot be entered ends the walk with false. The current directory
// is restored in every case. A path that begins with "\" starts at the current drive's root.
// Empty levels (two backslashes in a row) are passed over. An empty path and a UNC path
// ("\\server\share\...", which no drive holds) give false without touching anything.
bool CreateFolderChain(const std::string& Path);
