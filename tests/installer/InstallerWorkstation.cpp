/*
 * Builds the installer's layer on the test workstation. The constructor maps only drive C and
 * makes the package folder. The client, control and metadata helpers write fixed paths under
 * C:\Veltrix. The free ClientLog reads the drive mapping back to rewrite host paths in the log.
 * TLoginSession points XDG_RUNTIME_DIR at a new numbered folder for each session.
 */
#include "tests/installer/InstallerWorkstation.h"

#include <fstream>

namespace veltrixtest {

namespace fs = std::filesystem;

TInstallerWorkstation::TInstallerWorkstation(const std::string& settings)
    : TTestWorkstation("C", settings) {
    MakeFolder(PackageDir);
}

void TInstallerWorkstation::InstallClient(const std::string& version) const {
    InstallClient(ClientExe, version);
}

void TInstallerWorkstation::ControlClient(const std::string& lines) const {
    WriteFile("C:\\Veltrix\\veltrixcli.control", "[Control]\n" + lines);
}

std::vector<std::string> TInstallerWorkstation::ClientLog() const {
    return veltrixtest::ClientLog(Drives(), InstallDir);
}

void TInstallerWorkstation::WriteMetadata(const std::string& baseFolder) const {
    WriteFile("C:\\Veltrix\\VeltrixMetaData.xml", MetadataXml(baseFolder));
}

std::vector<std::string> ClientLog(const testbed::TWorkstation& drives,
                                   const std::string& installFolder) {
    // "C=/tmp/x/c;D=/tmp/x/d": each drive's host folder and the letter it stands for.
    std::vector<std::pair<std::string, std::string>> hostFolders;
    const std::string setting = drives.DrivesSetting();
    // Each ';'-separated entry, such as "C=/tmp/x/c", yields the pair ("/tmp/x/c/", "C:/"). For
    // the last entry find gives npos, which min turns into the string's end. An empty setting
    // yields no pairs.
    for (size_t start = 0; start < setting.size();) {
        const size_t end = std::min(setting.find(';', start), setting.size());
        const std::string drive = setting.substr(start, end - start);
        hostFolders.emplace_back(drive.substr(2) + "/", drive.substr(0, 1) + ":/");
        start = end + 1;
    }
    std::vector<std::string> lines;
    // Binary mode keeps any "\r"; trailing ones are then cut off by hand, so CRLF and LF logs read
    // alike.
    std::ifstream in(drives.HostPath(installFolder + "veltrixcli.log"), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of('\r') + 1);
        for (const auto& [host, shown] : hostFolders)
            for (auto at = line.find(host); at != std::string::npos; at = line.find(host))
                line.replace(at, host.size(), shown);
        lines.push_back(line);
    }
    return lines;
}

std::string MetadataXml(const std::string& baseFolder, const std::string& lineEnd) {
    return "<VeltrixMetaData>" + lineEnd + "<SajatKonyvtarKiindulasiPontja>" + baseFolder +
           "</SajatKonyvtarKiindulasiPontja>" + lineEnd + "</VeltrixMetaData>" + lineEnd;
}

TLoginSession::TLoginSession() : FFolder("session"), FVariable("XDG_RUNTIME_DIR", std::nullopt) {
    StartAnother();
}

void TLoginSession::StartAnother() {
    // The counter is incremented first, so sessions get "run1", "run2" and so on, each one new.
    FCurrent = FFolder.File("run" + std::to_string(++FSessions));
    fs::create_directory(FCurrent);
    // A runtime folder is its owner's alone.
    fs::permissions(FCurrent, fs::perms::owner_all, fs::perm_options::replace);
    FVariable.Set(FCurrent.string());
}

} // namespace veltrixtest
