// The package listing page that a download address returns, and the names found on it. Pure
// text functions: no files, no network.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

// The longest listing page taken: a page lists a few packages in a few kilobytes, so a page
// this large is no listing (or one that never ends). Its transfer is given up before it fills
// memory, and the download takes it for a page that could not be fetched.
inline constexpr size_t MaxListingPageSize = size_t{4} << 20;

// "%" followed by two hexadecimal digits becomes that byte; every other character, "+"
// included, stays as it is.
std::string PercentDecode(std::string_view text);

// The package names linked on `page`, in page order, still percent-encoded. A link is ".vnp"
// or ".tar" directly followed by a double quote (letter case counting); the name runs from the
// nearest double quote before it through the extension. When the page holds any ".vnp" link
// only those count, else the ".tar" links. An ending with no double quote before it is passed
// over.
std::vector<std::string> PackageLinks(std::string_view page);

// The name a package is stored under: its percent-decoded name reduced to the text after the
// last "/", "\" or ":", so no name leads out of the package folder.
std::string StoredPackageName(std::string_view linkedName);

} // namespace checker
