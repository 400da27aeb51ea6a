/*
 * Gives each test a workstation of its own under a fresh temporary folder and clears it away
 * afterwards. The constructor lays out drive C: as the "c" subfolder, with the settings file
 * beside it, outside the drive, and hands the drive mapping to TDriveSettings. Every file helper
 * turns its Windows path into a host path through Host, so nothing outside that folder is touched.
 * TCurrentDirectory saves the process's current folder before entering another and goes back on
 * destruction.
 */
#include "tests/installer/InstallationFixture.h"

#include "platform/Files.h"
#include "platform/Settings.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/packmaker/VersionedImage.h"
#include "tests/common/DriveSettings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace installertest {

TWorkstation::TWorkstation(const std::string& settings) {
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable buffer; the
    // folder it makes has a name no other run shares.
    std::string pattern = (fs::temp_directory_path() / "veltrix-installer-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    FBase = pattern;
    FRoot = FBase / "c";
    FSettings = FBase / "veltrix.ini";
    fs::create_directories(FRoot / "Veltrix" / "VNP");
    FDrives =
        std::make_unique<veltrixtest::TDriveSettings>(FSettings, "C=" + FRoot.string(), settings);
}

TWorkstation::~TWorkstation() {
    // The drive settings are released first, while the settings file they were given still exists.
    FDrives.reset();
    std::error_code ignored;
    // Owner rights are added back to the base folder so remove_all can enter it even if they were
    // narrowed; errors are swallowed so the destructor never throws.
    fs::permissions(FBase, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(FBase, ignored);
}

fs::path TWorkstation::Host(std::string_view windowsPath) const {
    // Only a path starting with exactly "C:\" is accepted, so "c:\x" or "C:/x" throws. For
    // example, "C:\Veltrix\VNP\a.tar" becomes FRoot/"Veltrix/VNP/a.tar".
    if (windowsPath.size() < 3 || windowsPath.substr(0, 3) != "C:\\")
        throw std::invalid_argument("not a path on drive C: " + std::string(windowsPath));
    std::string relative(windowsPath.substr(3));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return FRoot / relative;
}

void TWorkstation::InstallClient(const std::string& version) {
    const fs::path client = Host(ClientExe);
    // Overwriting lets a test install again with another version; the version stamp is then
    // rewritten on the copy.
    fs::copy_file(StandInClient(), client, fs::copy_options::overwrite_existing);
    testbed::RestampVersionFile(client, testbed::ParseVersionNumbers(version));
}

void TWorkstation::ControlClient(const std::string& lines) {
    Write("C:\\Veltrix\\veltrixcli.control", "[Control]\n" + lines);
}

std::vector<std::string> TWorkstation::ClientLog() const {
    std::vector<std::string> lines;
    // With no log the stream fails at once and the result is empty.
    std::ifstream in(Host("C:\\Veltrix\\veltrixcli.log"));
    const std::string root = FRoot.string() + "/";
    for (std::string line; std::getline(in, line);) {
        // Each occurrence of the host root is searched for again from the start, so
        // "<root>/Veltrix/x" reads "C:/Veltrix/x" wherever it appears in the line.
        for (auto at = line.find(root); at != std::string::npos; at = line.find(root))
            line.replace(at, root.size(), "C:/");
        lines.push_back(line);
    }
    return lines;
}

void TWorkstation::WriteMetadata(const std::string& baseFolder) {
    Write("C:\\Veltrix\\VeltrixMetaData.xml",
          "<VeltrixMetaData>\n<SajatKonyvtarKiindulasiPontja>" + baseFolder +
              "</SajatKonyvtarKiindulasiPontja>\n</VeltrixMetaData>\n");
}

void TWorkstation::Write(std::string_view windowsPath, std::string_view bytes) const {
    const fs::path path = Host(windowsPath);
    // Missing parent folders are made, so a file can be written into a folder that does not exist
    // yet.
    fs::create_directories(path.parent_path());
    testbed::WriteHostFile(path, bytes);
}

std::string TWorkstation::Read(std::string_view windowsPath) const {
    return testbed::ReadHostFile(Host(windowsPath));
}

bool TWorkstation::Exists(std::string_view windowsPath) const {
    return fs::exists(Host(windowsPath));
}

std::vector<std::string> TWorkstation::List(std::string_view windowsFolder) const {
    std::vector<std::string> names;
    // A folder's name gets a trailing "/" to tell it from a file; the sort is needed because
    // directory_iterator gives no order. A missing folder throws.
    for (const auto& entry : fs::directory_iterator(Host(windowsFolder)))
        names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

TCurrentDirectory::TCurrentDirectory(const std::string& windowsFolder)
    : FPrevious(fs::current_path()) {
    if (!platform::SetCurrentDirectory(windowsFolder))
        throw std::runtime_error("cannot enter " + windowsFolder);
}

TCurrentDirectory::~TCurrentDirectory() {
    std::error_code ignored;
    fs::current_path(FPrevious, ignored);
    platform::ReloadSettings();
}

fs::path StandInClient() {
    return VELTRIX_STANDIN_CLIENT;
}

} // namespace installertest
