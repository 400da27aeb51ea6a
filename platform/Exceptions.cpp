/*
 * Builds the exception message texts: a printf-style formatter and the class library's fixed texts
 * for file and list errors.
 */
#include "platform/Exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measures the text on a copy, because a va_list is used up once read and the second pass
    // still needs args; a failed or empty format yields an empty string.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        result.assign(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(args);
    return result;
}

std::string FileOpenErrorText(const std::string& fileName) {
    return "Cannot open file " + fileName;
}

std::string FileCreateErrorText(const std::string& fileName) {
    return "Cannot create file " + fileName;
}

std::string ListIndexErrorText(long index) {
    return FormatText("List index out of bounds (%ld)", index);
}

} // namespace platform
