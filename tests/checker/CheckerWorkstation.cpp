#include "tests/checker/CheckerWorkstation.h"

#include "testbed/packmaker/VersionedImage.h"
#include "tests/common/TemporaryFolder.h"

#include <filesystem>

namespace veltrixtest {
namespace {

// The user's configuration folder (XDG_CONFIG_HOME), one for the whole process: Qt takes the first
// one it meets for the process's life and writes its file dialog's state there after the test
// that set it has ended, which would bring a removed workstation folder back.
const std::filesystem::path& ConfigFolder() {
    static const TTemporaryFolder folder("checker-config");
    return folder.Path();
}

} // namespace

TCheckerWorkstation::TCheckerWorkstation(const std::string& driveLetters)
    : TTestWorkstation(driveLetters), FHome("HOME", Host("D:\\Users\\me").string()),
      FConfigHome("XDG_CONFIG_HOME", ConfigFolder().string()),
      FDocuments("XDG_DOCUMENTS_DIR", std::nullopt) {
    MakeFolder(DocumentsFolder);
    if (driveLetters.find('C') != std::string::npos)
        WriteFile(CheckerProgram, testbed::MakeVersionedPeImage({1, 0, 0, 56}));
}

void TCheckerWorkstation::AddInstallation(const std::string& folder,
                                          std::optional<testbed::TVersionNumbers> client,
                                          const testbed::TRegistrationRecord& record) const {
    Drives().WriteServerSettings(folder, "");
    Drives().WriteRegistration(folder, record);
    if (client)
        Drives().WriteClientProgram(folder, *client);
}

void TCheckerWorkstation::WriteManifest(const std::optional<std::string>& xml) const {
    const std::string file = std::string(CheckerFolder) + "veltrixcheck.xml";
    xml ? WriteFile(file, *xml) : Remove(file);
}

void TCheckerWorkstation::WriteNotesPage(const std::optional<std::string>& html) const {
    const std::string file = std::string(CheckerFolder) + "veltrixcheck.htm";
    html ? WriteFile(file, *html) : Remove(file);
}

void TCheckerWorkstation::MoveHomeOffTheDrives() const {
    const std::filesystem::path home = Root() / "home";
    std::filesystem::create_directories(home);
    FHome.Set(home.string());
}

} // namespace veltrixtest
