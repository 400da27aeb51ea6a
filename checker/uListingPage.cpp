/*
 * Turns a listing page's text into package names: links are found by a quoted ".vnp" or ".tar"
 * ending, and each name is percent-decoded and cut to its last path part before it becomes a file
 * name.
 */
#include "checker/uListingPage.h"

namespace checker {

namespace {

// Returns the digit's value, 0 to 15, or -1 for any other character, which PercentDecode reads as
// "no escape here".
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PercentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the "%", so "%4" at the end or "%zz" stays literal,
        // while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::vector<std::string> PackageLinks(std::string_view page) {
    const std::string_view ending =
        page.find(".vnp\"") != std::string_view::npos ? ".vnp\"" : ".tar\"";
    constexpr size_t ExtensionLength = 4; // ".vnp" without the closing quote
    std::vector<std::string> names;
    for (size_t at = page.find(ending); at != std::string_view::npos; at = page.find(ending)) {
        const size_t extensionEnd = at + ExtensionLength;
        // The name starts after the nearest quote before the ending: for `"a.vnp"`, at is 2, quote
        // is 0 and the name is "a.vnp".
        const size_t quote = at == 0 ? std::string_view::npos : page.rfind('"', at - 1);
        if (quote != std::string_view::npos)
            names.emplace_back(page.substr(quote + 1, extensionEnd - quote - 1));
        // The rest begins with the quote that closed this name; it may open the next one.
        page.remove_prefix(extensionEnd);
    }
    return names;
}

std::string StoredPackageName(std::string_view linkedName) {
    const std::string decoded = PercentDecode(linkedName);
    // Decoding comes first, so an encoded separator is cut as well: "x%2Fy.vnp" becomes "y.vnp".
    const size_t separator = decoded.find_last_of("/\\:");
    return separator == std::string::npos ? decoded : decoded.substr(separator + 1);
}

} // namespace checker
