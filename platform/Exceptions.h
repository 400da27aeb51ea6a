// The exception classes of the class library and the suite. Every failure carries an 8-bit
// (code page 1250) message; the application's error box shows it.
#pragma once

#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

#define VELTRIX_EXCEPTION(Name, Base)                                                              \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    };

VELTRIX_EXCEPTION(EStreamError, Exception)
VELTRIX_EXCEPTION(EFOpenError, EStreamError)    // "Cannot open file %s"
VELTRIX_EXCEPTION(EFCreateError, EStreamError)  // "Cannot create file %s"
VELTRIX_EXCEPTION(EReadError, EStreamError)     // "Stream read error"
VELTRIX_EXCEPTION(EWriteError, EStreamError)    // "Stream write error"
VELTRIX_EXCEPTION(EListError, Exception)        // "List index out of bounds (%d)"
VELTRIX_EXCEPTION(EConvertError, Exception)     // "'%s' is not a valid integer value"
VELTRIX_EXCEPTION(EIniFileException, Exception) // "Unable to write to %s"
VELTRIX_EXCEPTION(EOSError, Exception)
VELTRIX_EXCEPTION(EClassNotFound, Exception)
VELTRIX_EXCEPTION(EArchiveError, Exception)
VELTRIX_EXCEPTION(ESettingsError, Exception)
// The silent exception: it ends an action that was given up on purpose (a transfer abandoned
// because the program is stopping), and the application's error box never shows it.
VELTRIX_EXCEPTION(EAbort, Exception)

#undef VELTRIX_EXCEPTION

// printf-style formatting into an 8-bit string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The class library's own message texts.
std::string FileOpenErrorText(const std::string& fileName);   // "Cannot open file %s"
std::string FileCreateErrorText(const std::string& fileName); // "Cannot create file %s"
std::string ListIndexErrorText(long index);                   // "List index out of bounds (%d)"

} // namespace platform
