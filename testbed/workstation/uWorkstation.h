// A workstation made of host folders, one per drive letter, on which tests, the search benchmark
// and the demo lay out Veltrix installations: client programs of a given version, server
// settings, registration records, Firebird databases with table LINK, and the checker's folder
// with its manifest and notes page. Paths are given as Windows paths on the workstation's drives
// (CP1250 text); the builder writes the host files directly, without the suite's platform layer.
#pragma once

#include "testbed/packmaker/VersionedImage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testbed {

// The registration record of an installation (CP1250 values); a missing value leaves its element
// out of the record.
struct TRegistrationRecord {
    std::optional<std::string> SerialNo;
    std::optional<std::string> Company;
    std::optional<std::string> CompanyAddress;
};

// The record's XML text, one element per line, as the installations carry it in xml.tar.
std::string RegistrationXml(const TRegistrationRecord& record);

class TWorkstation {
public:
    // Creates the root folder and one folder per drive letter below it ("c", "d", ...).
    TWorkstation(std::filesystem::path root, std::string driveLetters = "CD");

    const std::filesystem::path& Root() const { return FRoot; }
    std::filesystem::path DriveFolder(char letter) const;
    // The host path of a Windows path on one of the drives; names in CP1250 become UTF-8. Throws
    // std::invalid_argument for a path on no drive of the workstation.
    std::filesystem::path HostPath(const std::string& windowsPath) const;
    // The drive map of the workstation as the setting Drives writes it: "C=<root>/c;D=<root>/d".
    std::string DrivesSetting() const;
    // Writes the settings file <root>/veltrix.ini (section Settings: Drives, then `extra`) and
    // returns its host path.
    std::filesystem::path
    WriteSettingsFile(const std::vector<std::pair<std::string, std::string>>& extra = {}) const;

    // Files and folders; the folders on the way are created.
    void MakeFolder(const std::string& windowsPath) const;
    void WriteFile(const std::string& windowsPath, std::string_view bytes) const;

    // The pieces of an installation folder (a Windows path with a trailing backslash).
    void WriteClientProgram(const std::string& folder, TVersionNumbers version) const;
    void WriteServerSettings(const std::string& folder, const std::string& databaseName) const;
    void WriteRegistration(const std::string& folder, const TRegistrationRecord& record,
                           std::string_view passphrase = "vermil") const;
    // The same archive under any name (folder and archive name as one Windows path).
    void WriteRegistrationArchive(const std::string& archivePath, const TRegistrationRecord& record,
                                  std::string_view passphrase = "vermil") const;
    // A database file with table LINK holding the ids, at a Windows path.
    void CreateDatabase(const std::string& windowsPath, const std::vector<int32_t>& ids) const;

private:
    std::filesystem::path FRoot;
    std::string FDriveLetters;
};

// The demo's sample workstation: installations on C: and D: that give every kind of row (up to
// date, an older client, missing configuration, a database that cannot be reached, no client
// program, one installation inside another), a hidden folder and a folder that is no
// installation, and the checker's folder C:\VeltrixCheck\ with its manifest, notes page and
// report template. The checker program itself is put there by the caller.
void BuildSampleWorkstation(const TWorkstation& workstation);

// The checker's folder of the sample workstation.
inline constexpr const char* SampleCheckerFolder = "C:\\VeltrixCheck\\";

} // namespace testbed
