// The registration record of an installation: member tmp.xml of its xml.tar, enciphered with
// the package passphrase and stored as a marked payload, whose SerialNo, company and
// CompanyAddress fill the row's registration sub-items.
#pragma once

#include "checker/uInstallationRow.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {
class TStream;
} // namespace platform

namespace checker {

// The record's values; an element the record lacks stays empty (nullopt).
struct TRegistration {
    std::optional<std::string> SerialNo;
    std::optional<std::string> Company;
    std::optional<std::string> CompanyAddress;
};

// A record member, or the record it unpacks to, larger than MaxRecordSize: a record is a few
// hundred bytes, so anything this large is no record.
class ERecordTooLarge : public platform::Exception {
public:
    using platform::Exception::Exception;
};

inline constexpr int64_t MaxRecordSize = 64 * 1024;

class TRegistrationReader {
public:
    // `passphrase` is the setting PackagePassphrase.
    explicit TRegistrationReader(std::string passphrase) : FPassphrase(std::move(passphrase)) {}

    // Reads the record of the archive at ArchivePath (a Windows path) into sub-items 5 to 7,
    // each only when the record holds its element, and only after the whole record loaded. The
    // archive is opened read-only without sharing and closed on every path. An archive without
    // a record member is no error. Raises EFOpenError when the archive cannot be opened (gone,
    // or held by another process), EReadError when it cannot be read to the record's end (a
    // damaged or truncated archive), ERecordTooLarge naming the archive when the record member
    // or its content exceeds MaxRecordSize, and what deciphering, unpacking or loading the
    // record raise.
    void ReadRegistration(const std::string& ArchivePath, TSubItems& SubItems) const;

    // The record of an archive read from the stream's current position; members before the
    // record are skipped unread, members after it are not looked at. Raises as above, naming
    // the archive as `archiveName`.
    TRegistration ReadRecord(platform::TStream& archive, const std::string& archiveName = {}) const;

private:
    std::string FPassphrase;
};

// True for the stored name of the record member: the whole name equals "tmp.xml", letter case
// ignored (a member stored under a folder is not the record).
bool IsRecordMemberName(const std::string& storedName);

} // namespace checker
