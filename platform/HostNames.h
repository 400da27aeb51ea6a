// File names: code page 1250 inside the suite, UTF-8 on the host file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// CP1250 -> UTF-8. The five bytes that code page 1250 leaves undefined become the C1 controls of
// the same value, as Windows maps them, so every name converts back unchanged.
std::string HostNameFromWindows(std::string_view cp1250);

// UTF-8 -> CP1250. A character outside the code page, and each byte of malformed UTF-8, becomes
// "?", as in the names that the ANSI file API lists.
std::string WindowsNameFromHost(std::string_view utf8);
// UTF-8 -> CP1250 for a text that must come through unchanged, such as a secret: nothing when it
// holds a character outside the code page or malformed UTF-8.
std::optional<std::string> WindowsTextFromHost(std::string_view utf8);

// Letter case of single CP1250 bytes in the user's locale (the tables of CharLowerBuffA).
unsigned char FoldLower(unsigned char c);
unsigned char FoldUpper(unsigned char c);

// Two CP1250 names equal but for letter case, as Windows compares file names.
bool SameFileName(std::string_view a, std::string_view b);

} // namespace platform
