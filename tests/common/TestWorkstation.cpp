/*
 * Forwards Windows paths to the testbed workstation, which turns them into host paths under the
 * temporary folder, and does the file work with std::filesystem. The settings live in a
 * TDriveSettings object that is replaced whenever UseSettings runs. TCurrentDirectory saves the
 * process's directory and puts it back on destruction.
 */
#include "tests/common/TestWorkstation.h"

#include "platform/Files.h"
#include "platform/Settings.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/packmaker/VersionedImage.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace veltrixtest {

namespace fs = std::filesystem;

TTestWorkstation::TTestWorkstation(const std::string& driveLetters, const std::string& moreSettings)
    : FFolder("workstation"), FDrives(FFolder.Path(), driveLetters) {
    UseSettings(moreSettings);
}

TTestWorkstation::~TTestWorkstation() {
    // The settings come back before the drives go, so nothing maps to a removed folder.
    FSettings.reset();
}

void TTestWorkstation::UseSettings(const std::string& drives,
                                   const std::string& moreSettings) const {
    FSettings.reset(); // the old scope puts the outer settings back first
    FSettings = std::make_unique<TDriveSettings>(Root() / "veltrix.ini", drives, moreSettings);
}

void TTestWorkstation::UseSettings(const std::string& moreSettings) const {
    // The drive map comes from FDrives, so only the extra lines change while the drives stay as
    // the constructor made them.
    UseSettings(FDrives.DrivesSetting(), moreSettings);
}

fs::path TTestWorkstation::Host(std::string_view windowsPath) const {
    return FDrives.HostPath(std::string(windowsPath));
}

void TTestWorkstation::WriteFile(std::string_view windowsPath, std::string_view bytes) const {
    const fs::path host = Host(windowsPath);
    fs::create_directories(host.parent_path());
    testbed::WriteHostFile(host, bytes);
}

std::string TTestWorkstation::ReadFile(std::string_view windowsPath) const {
    const fs::path host = Host(windowsPath);
    std::error_code ignored;
    // A folder or a broken link also reads as "<missing>", because only a regular file counts.
    if (!fs::is_regular_file(host, ignored))
        return "<missing>";
    return testbed::ReadHostFile(host);
}

bool TTestWorkstation::Exists(std::string_view windowsPath) const {
    std::error_code ignored;
    // symlink_status does not follow the link, so a link whose target is gone still counts as
    // existing.
    return fs::exists(fs::symlink_status(Host(windowsPath), ignored));
}

void TTestWorkstation::MakeFolder(std::string_view windowsPath) const {
    fs::create_directories(Host(windowsPath));
}

void TTestWorkstation::Remove(std::string_view windowsPath) const {
    fs::remove_all(Host(windowsPath));
}

std::vector<std::string> TTestWorkstation::Names(std::string_view windowsFolder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host(windowsFolder))) {
        // A link to a folder gets no "/" and is listed like a file.
        const bool folder = entry.is_directory() && !entry.is_symlink();
        names.push_back(entry.path().filename().string() + (folder ? "/" : ""));
    }
    // directory_iterator returns no fixed order, so the names are sorted by their bytes to give
    // results that can be compared directly, e.g. {"B/", "a.tar"}.
    std::sort(names.begin(), names.end());
    return names;
}

void TTestWorkstation::SetReadOnly(std::string_view windowsPath, bool readOnly) const {
    // Only the owner's write bit changes; the read and execute bits and the rights of others stay
    // as they were.
    fs::permissions(Host(windowsPath), fs::perms::owner_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

bool TTestWorkstation::IsReadOnly(std::string_view windowsPath) const {
    struct stat info {};
    // A path that cannot be stat'ed (missing, or below a closed folder) counts as not read-only.
    return ::stat(Host(windowsPath).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

void TTestWorkstation::InstallClient(std::string_view windowsPath,
                                     const std::string& version) const {
    const fs::path client = Host(windowsPath);
    fs::create_directories(client.parent_path());
    fs::copy_file(StandInClient(), client, fs::copy_options::overwrite_existing);
    testbed::RestampVersionFile(client, testbed::ParseVersionNumbers(version));
}

fs::path StandInClient() {
    // The path is fixed when the suite is built, through the VELTRIX_STANDIN_CLIENT macro.
    return VELTRIX_STANDIN_CLIENT;
}

TCurrentDirectory::TCurrentDirectory(const std::string& windowsFolder)
    : FPrevious(fs::current_path()) {
    // If this throws, the destructor never runs; the directory has not changed, so nothing needs
    // to be restored.
    if (!platform::SetCurrentDirectory(windowsFolder))
        throw std::runtime_error("cannot enter " + windowsFolder);
}

TCurrentDirectory::~TCurrentDirectory() {
    std::error_code ignored;
    // Errors are ignored so the destructor cannot throw, and the settings are reloaded only after
    // the old directory is back in place.
    fs::current_path(FPrevious, ignored);
    platform::ReloadSettings();
}

} // namespace veltrixtest
