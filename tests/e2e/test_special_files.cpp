// The real programs, as processes of their own, with special files planted where they expect
// files: a named pipe, a link to one elsewhere, a socket and a link to /dev/zero. A program that
// opened one as a file would wait in the open or in its reads for ever, where no stop signal can
// reach it. The checker's search goes on past each and the checker still ends on SIGTERM; the
// installer ends by itself, with its boxes answered: that of a missing or unreadable file, or
// its closing question when the special file was all there was to install.
#include "platform/ScriptedDialogs.h"
#include "tests/checker/CheckerWorkstation.h"
#include "tests/checker/ShownTexts.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/HostileHost.h"
#include "tests/common/ScopedEnv.h"
#include "tests/e2e/InstallerProgram.h"
#include "tests/e2e/RunningPrograms.h"
#include "tests/installer/ShownTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltrixtest;
using ::testing::ElementsAreArray;

// Only a program that waits for ever reaches them; one that does not ends within a second or two.
constexpr auto EndBound = 20s;
constexpr auto EventBound = 60s;

constexpr char CheckerProgramFile[] = "C:\\VeltrixCheck\\veltrixcheck";
// No entries: the search evaluates nothing, so no database is asked.
constexpr char EmptyManifest[] = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
                                 "<veltrixcheck>\n</veltrixcheck>\n";

struct TCheckerCase {
    const char* Name;
    const char* Planted;
    bool Searches;                      // whether the search runs (and reads C:\Z\xml.tar)
    std::vector<TLoggedBox> LaterBoxes; // after the start-up warning
    friend void PrintTo(const TCheckerCase& c, std::ostream* os) { *os << c.Planted; }
};

// C:\A\, C:\Planted\ and C:\Z\ are installations, walked in that order.
const TCheckerCase CheckerCases[] = {
    {"RegistrationRecord", "C:\\Planted\\xml.tar", true, {}},
    {"ServerSettings", "C:\\Planted\\veltrixsrv.ini", true, {}},
    {"Manifest",
     "C:\\VeltrixCheck\\veltrixcheck.xml",
     false,
     {{"error", "veltrixcheck", "Cannot open file C:\\VeltrixCheck\\veltrixcheck.xml."}}},
    {"NotesPage", "C:\\VeltrixCheck\\veltrixcheck.htm", true, {}},
};

class SpecialFilesForTheChecker : public ::testing::TestWithParam<TCheckerCase> {};

TEST_P(SpecialFilesForTheChecker, TheSearchGoesOnAndTheCheckerEndsOnSigterm) {
    const TCheckerCase& c = GetParam();
    const testbed::TRegistrationRecord record{"VX-1", "Alfa Kft.", "Budapest"};
    for (const TSpecialFile kind : SpecialFiles) {
        SCOPED_TRACE(SpecialFileName(kind));
        const TCheckerWorkstation ws;
        ws.WriteManifest(EmptyManifest);
        for (const char* folder : {"C:\\A\\", "C:\\Planted\\", "C:\\Z\\"})
            ws.AddInstallation(folder, testbed::TVersionNumbers{2, 1, 0, 108}, record);
        fs::copy_file(VELTRIX_CHECKER_PROGRAM, ws.Host(CheckerProgramFile));
        ASSERT_TRUE(PlantSpecialFile(kind, ws.Host(c.Planted)));
        const std::string log = (ws.Root() / "dialogs.log").string();
        const TScopedEnv logVariable(platform::DialogLogVariable, log);
        const TScopedEnv display("QT_QPA_PLATFORM", "offscreen");
        std::vector<TLoggedBox> boxes{
            {"message", "veltrixcheck", checkertexts::CloseProgramsWarning}};
        boxes.insert(boxes.end(), c.LaterBoxes.begin(), c.LaterBoxes.end());
        const TReadWatch last(ws.Host("C:\\Z\\"), "xml.tar");

        TChildProcess checker = TChildProcess::Program(ws.Host(CheckerProgramFile).string(), {});
        ASSERT_TRUE(checker.Started());
        if (c.Searches)
            ASSERT_TRUE(last.WaitForRead(EventBound))
                << "the search never read C:\\Z\\xml.tar; boxes: " << LoggedBoxesText(log);
        else
            ASSERT_TRUE(WaitFor([&] { return platform::ReadDialogLog(log).size() >= boxes.size(); },
                                EventBound))
                << LoggedBoxesText(log);
        ASSERT_TRUE(WaitFor([&] { return WaitsInItsMessageLoop(checker.Pid()); }, EventBound))
            << "the checker did not come back to its message loop";
        checker.Signal(SIGTERM);

        EXPECT_EQ(checker.WaitAtMost(EndBound), EndedBySignal(SIGTERM));
        EXPECT_THAT(platform::ReadDialogLog(log), ElementsAreArray(boxes));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFilesForTheChecker, ::testing::ValuesIn(CheckerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TInstallerCase {
    const char* Name;
    const char* Planted;
    std::function<void(const TInstallerWorkstation&)> Arrange; // what else the folders hold
    std::vector<TLoggedBox> Boxes;
    friend void PrintTo(const TInstallerCase& c, std::ostream* os) { *os << c.Planted; }
};

const TInstallerCase InstallerCases[] = {
    {"Metadata",
     "C:\\Veltrix\\VeltrixMetaData.xml",
     {},
     {{"error", "veltrixupdate", "Cannot open file C:\\Veltrix\\VNP\\..\\VeltrixMetaData.xml."},
      {"question", installer_shown::WelcomeTitle, installer_shown::NothingToInstall, "no"}}},
    // In the package folder and beside the client, a special file is no package, container or
    // replacement file: the run finds nothing to install (the client handed one would wait on it).
    {"Package",
     "C:\\Veltrix\\VNP\\a.tar",
     {},
     {{"question", installer_shown::WelcomeTitle, installer_shown::NothingToInstall, "no"}}},
    {"ClientCarryingPackage",
     "C:\\Veltrix\\VNP\\aEXEUPD.tar",
     {},
     {{"question", installer_shown::WelcomeTitle, installer_shown::NothingToInstall, "no"}}},
    {"Container",
     "C:\\Veltrix\\VNP\\a.vnp",
     {},
     {{"question", installer_shown::WelcomeTitle, installer_shown::NothingToInstall, "no"}}},
    {"ReplacementFile",
     "C:\\Veltrix\\veltrix.dll.new",
     {},
     {{"question", installer_shown::WelcomeTitle, installer_shown::NothingToInstall, "no"}}},
    {"ClientProgram",
     "C:\\Veltrix\\veltrixcli.exe",
     {},
     {{"message", "veltrixupdate", "Veltrixcli.exe nincs meg. C:\\Veltrix\\veltrixcli.exe"}}},
    {"NotesPage",
     "C:\\Veltrix\\veltrixmanual\\update.html",
     [](const TInstallerWorkstation& ws) {
         ws.WriteFile("C:\\Veltrix\\VNP\\a.tar", "package");
         ws.MakeFolder("C:\\Veltrix\\veltrixmanual");
     },
     {{"message", "veltrixupdate", installer_shown::UpdateDone}}},
};

class SpecialFilesForTheInstaller : public ::testing::TestWithParam<TInstallerCase> {};

TEST_P(SpecialFilesForTheInstaller, TheInstallerEndsByItselfWithItsBoxesAnswered) {
    const TInstallerCase& c = GetParam();
    for (const TSpecialFile kind : SpecialFiles) {
        SCOPED_TRACE(SpecialFileName(kind));
        const TInstallerProgram installer;
        if (c.Arrange)
            c.Arrange(installer.Ws);
        ASSERT_TRUE(PlantSpecialFile(kind, installer.Ws.Host(c.Planted)));

        ASSERT_TRUE(installer.RunToItsEnd()) << LoggedBoxesText(installer.Log);

        EXPECT_THAT(platform::ReadDialogLog(installer.Log), ElementsAreArray(c.Boxes));
        // Nothing took it for a file: it stands where it was planted.
        EXPECT_TRUE(fs::exists(fs::symlink_status(installer.Ws.Host(c.Planted))));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFilesForTheInstaller, ::testing::ValuesIn(InstallerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
