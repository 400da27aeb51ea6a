/*
 * Models a Windows workstation as host folders. Each drive letter given at construction becomes a
 * lower-case subfolder of the root, and HostPath maps a Windows path onto it, converting each
 * CP1250 path part to UTF-8. Every writer goes through HostPath, so a path on any other drive
 * throws, and the writers create missing parent folders first. WriteSettingsFile records the drive
 * map in veltrix.ini under the root.
 */
#include "testbed/workstation/uWorkstation.h"

#include "platform/Text.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/workstation/uLinkDatabase.h"

#include <cctype>
#include <stdexcept>
#include <sys/stat.h>

namespace testbed {
namespace fs = std::filesystem;

// Builds the registration text that WriteRegistrationArchive compresses into xml.tar as tmp.xml; a
// field that is absent drops its whole element.
std::string RegistrationXml(const TRegistrationRecord& record) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<Regisztracio>\r\n";
    auto element = [&xml](const char* name, const std::optional<std::string>& value) {
        if (value)
            xml += std::string("<") + name + ">" + *value + "</" + name + ">\r\n";
    };
    element("SerialNo", record.SerialNo);
    element("company", record.Company);
    element("CompanyAddress", record.CompanyAddress);
    return xml + "</Regisztracio>\r\n";
}

TWorkstation::TWorkstation(fs::path root, std::string driveLetters)
    : FRoot(std::move(root)), FDriveLetters(std::move(driveLetters)) {
    for (char letter : FDriveLetters)
        fs::create_directories(DriveFolder(letter));
}

fs::path TWorkstation::DriveFolder(char letter) const {
    // The letter is lower-cased for the folder name, so C: maps to root/c.
    return FRoot / std::string(1, static_cast<char>(std::tolower(letter)));
}

fs::path TWorkstation::HostPath(const std::string& windowsPath) const {
    // The letter is upper-cased before it is looked up in the letters given, so "c:\x" resolves
    // only if the workstation was built with "C".
    const bool hasDrive = windowsPath.size() >= 2 && windowsPath[1] == ':';
    const char letter = hasDrive ? static_cast<char>(std::toupper(windowsPath[0])) : '\0';
    if (!hasDrive || FDriveLetters.find(letter) == std::string::npos)
        throw std::invalid_argument("not on a drive of the workstation: " + windowsPath);
    fs::path host = DriveFolder(letter);
    std::string part;
    // The appended backslash flushes the last part. Empty parts from doubled or trailing
    // backslashes are skipped, so "D:\a\\b\" gives root/d/a/b.
    for (char c : windowsPath.substr(2) + "\\") {
        if (c != '\\') {
            part += c;
            continue;
        }
        if (!part.empty())
            host /= platform::Cp1250ToUtf8(part);
        part.clear();
    }
    return host;
}

std::string TWorkstation::DrivesSetting() const {
    std::string setting;
    for (char letter : FDriveLetters) {
        if (!setting.empty())
            setting += ";";
        // For example, letters "CD" under root /r give "C=/r/c;D=/r/d".
        setting += std::string(1, letter) + "=" + DriveFolder(letter).string();
    }
    return setting;
}

fs::path TWorkstation::WriteSettingsFile(
    const std::vector<std::pair<std::string, std::string>>& extra) const {
    // The file is rewritten whole on each call, and the extra pairs follow Drives in the order
    // given.
    std::string ini = "[Settings]\nDrives=" + DrivesSetting() + "\n";
    for (const auto& [name, value] : extra)
        ini += name + "=" + value + "\n";
    const fs::path file = FRoot / "veltrix.ini";
    WriteHostFile(file, ini);
    chmod(file.c_str(), 0600);
    return file;
}

void TWorkstation::MakeFolder(const std::string& windowsPath) const {
    fs::create_directories(HostPath(windowsPath));
}

void TWorkstation::WriteFile(const std::string& windowsPath, std::string_view bytes) const {
    const fs::path host = HostPath(windowsPath);
    fs::create_directories(host.parent_path());
    WriteHostFile(host, bytes);
}

void TWorkstation::WriteClientProgram(const std::string& folder, TVersionNumbers version) const {
    // The name is appended directly, so the folder must end in a backslash.
    WriteFile(folder + "veltrixcli.exe", MakeVersionedPeImage(version));
}

void TWorkstation::WriteServerSettings(const std::string& folder,
                                       const std::string& databaseName) const {
    // An empty databaseName still writes the key, giving an empty SERVERNAME.
    WriteFile(folder + "veltrixsrv.ini", "[SYSTEM]\r\nSERVERNAME=" + databaseName + "\r\n");
}

void TWorkstation::WriteRegistration(const std::string& folder, const TRegistrationRecord& record,
                                     std::string_view passphrase) const {
    WriteRegistrationArchive(folder + "xml.tar", record, passphrase);
}

void TWorkstation::WriteRegistrationArchive(const std::string& archivePath,
                                            const TRegistrationRecord& record,
                                            std::string_view passphrase) const {
    const fs::path host = HostPath(archivePath);
    fs::create_directories(host.parent_path());
    WriteTar(host, {CompressedMember("tmp.xml", RegistrationXml(record))}, passphrase);
}

void TWorkstation::CreateDatabase(const std::string& windowsPath,
                                  const std::vector<int32_t>& ids) const {
    const fs::path host = HostPath(windowsPath);
    fs::create_directories(host.parent_path());
    // CreateLinkDatabase refuses an existing file, so a second call for the same path throws.
    CreateLinkDatabase(host.string(), ids);
}

} // namespace testbed
