// An installation hosted under Wine, with the Windows stand-in client (a PE program run by the
// real wine): the real installer reads the client's version from the PE, has it make the backup
// and apply the packages in order, replaces it from a client-carrying package, and refuses to
// write over it while it runs under Wine; the checker's search finds the installations on the
// Wine prefix's drives with no Drives setting.
//
// One throw-away prefix serves every case of this program (made once by wineboot, which takes
// tens of seconds); its drive C: is the prefix's drive_c and its drive Z: (the host's root) is
// pointed at a small folder of the test's own, so that the search does not walk the whole host.
// Without wine, or when wineboot cannot make the prefix, every case is skipped with the reason.
#include "checker/ufrmmain.h"
#include "gui/QtText.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Settings.h"
#include "support/qvFileVersion.h"
#include "testbed/packmaker/PackageMaker.h"
#include "testbed/packmaker/VersionedImage.h"
#include "testbed/workstation/uWorkstation.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/e2e/RunningPrograms.h"
#include "tests/installer/InstallerWorkstation.h"

#include <QTreeWidget>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltrixtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

constexpr char Installer[] = "C:\\Veltrix\\VNP\\veltrixupdate";
const testbed::TVersionNumbers OldClient{2, 0, 9, 999};
const testbed::TVersionNumbers NewClient{2, 1, 0, 120};

// Runs a host program (found through PATH) to its end, its output into `output`; the exit code,
// or -1 when it cannot be started.
int RunHost(const std::vector<std::string>& args, const fs::path& output) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The prefix and the workstation on it, made once for the whole program.
class TWinePrefix {
public:
    TWinePrefix() {
        if (std::string(VELTRIX_WINDOWS_CLIENT).empty()) {
            FSkipReason = "the Windows stand-in client was not built: mingw-w64 was not found "
                          "when the build was configured (scripts/install-deps installs it)";
            return;
        }
        const fs::path log = FRoot / "wineboot.log";
        const int booted = RunHost({"wineboot", "--init"}, log);
        if (booted == -1) {
            FSkipReason =
                "wine is not installed (Debian: wine64; scripts/install-deps installs it)";
            return;
        }
        RunHost({"wineserver", "-w"}, FRoot / "wineserver.log");
        if (booted != 0 || !fs::is_directory(FPrefix / "drive_c" / "windows")) {
            FSkipReason = "Wine cannot start here: wineboot --init ended with " +
                          std::to_string(booted) + ": " + testbed::ReadHostFile(log);
            return;
        }
        // The workstation's drive C: is the prefix's drive_c; Z: leads to a folder of our own.
        fs::create_directory_symlink(FPrefix / "drive_c", FRoot / "c");
        fs::create_directories(FRoot / "z");
        fs::remove(FPrefix / "dosdevices" / "z:");
        fs::create_directory_symlink(FRoot / "z", FPrefix / "dosdevices" / "z:");
    }
    ~TWinePrefix() {
        // The prefix's wine server and anything still running in the prefix were started here.
        if (FSkipReason.empty())
            RunHost({"wineserver", "-k"}, FRoot / "wineserver.log");
    }
    TWinePrefix(const TWinePrefix&) = delete;
    TWinePrefix& operator=(const TWinePrefix&) = delete;

    const std::string& SkipReason() const { return FSkipReason; }
    const fs::path& Root() const { return FRoot; }

private:
    TTemporaryFolder FFolder{"wine"};
    const fs::path FRoot = FFolder.Path();
    const fs::path FPrefix = FRoot / "prefix";
    // For everything Wine runs in this program: the prefix, quiet, without the .NET and HTML
    // engines wineboot would otherwise ask to install.
    TScopedEnv FWinePrefix{"WINEPREFIX", FPrefix.string()};
    TScopedEnv FWineDebug{"WINEDEBUG", "-all"};
    TScopedEnv FWineDllOverrides{"WINEDLLOVERRIDES", "mscoree,mshtml="};
    // Wine's server keeps a folder of its own in the temporary folder and leaves it behind: here
    // it goes with the prefix. The whole program takes this temporary folder, which outlives
    // every case.
    const fs::path FTemporary = [this] {
        fs::create_directories(FRoot / "tmp");
        return FRoot / "tmp";
    }();
    TScopedEnv FWineTemporary{"TMPDIR", FTemporary.string()};
    std::string FSkipReason;
};

class WineInstallation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Prefix = new TWinePrefix; }
    static void TearDownTestSuite() {
        delete Prefix;
        Prefix = nullptr;
    }

    void SetUp() override {
        if (!Prefix->SkipReason().empty())
            GTEST_SKIP() << Prefix->SkipReason();
        Reset();
    }
    // The prefix's drives without any installation, the settings and the dialog log fresh.
    void Reset() {
        Environment.reset();
        Workstation.emplace(Prefix->Root(), "CZ");
        const fs::path root = Prefix->Root();
        // Settings without a drive map: the drives come from the prefix.
        std::ofstream(root / "veltrix.ini") << "[Settings]\n";
        Environment.emplace(root);
        platform::ReloadSettings();
        std::error_code ignored;
        fs::remove(root / "dialogs.log", ignored);
        fs::remove_all(Host(InstallDir), ignored);
        fs::remove_all(Workstation->DriveFolder('Z') / "Masik", ignored);
        OldImage = testbed::ReadHostFile(VELTRIX_WINDOWS_CLIENT);
    }
    void TearDown() override {
        if (Workstation)
            WaitUntilNoneRuns(Host(Installer), 10s);
        Environment.reset();
        platform::ReloadSettings();
    }

    fs::path Host(const std::string& windowsPath) const {
        return Workstation->HostPath(windowsPath);
    }

    // C:\Veltrix\ with the Windows client of `version`, its metadata and the installer in VNP.
    void LayOutInstallation(testbed::TVersionNumbers version) {
        Workstation->WriteServerSettings(InstallDir, "");
        Workstation->WriteRegistration(InstallDir, {"VX-W1", "Wine Kft.", "1111 Budapest"});
        testbed::RestampVersion(OldImage, version);
        Workstation->WriteFile(ClientExe, OldImage);
        Workstation->WriteFile(std::string(InstallDir) + "VeltrixMetaData.xml",
                               MetadataXml("C:\\VeltrixAdat", "\r\n"));
        Workstation->MakeFolder(PackageDir);
        fs::copy_file(VELTRIX_INSTALLER_PROGRAM, Host(Installer));
    }
    std::string NewClientImage() const {
        std::string image = testbed::ReadHostFile(VELTRIX_WINDOWS_CLIENT);
        testbed::RestampVersion(image, NewClient);
        return image;
    }
    void AddPackage(const std::string& name, const std::vector<testbed::TPackageMember>& members) {
        Workstation->WriteFile(PackageDir + name, testbed::MakeTar(members, "vermil"));
    }
    void AddClientCarryingPackage(const std::string& name) {
        AddPackage(name, {testbed::StoredMember("olvass.txt", "Az uj kliens.\r\n"),
                          testbed::CompressedMember("Veltrixcli.exe", NewClientImage())});
    }

    // The installer as the checker starts it: in the package folder, detached; back once it has
    // ended.
    void RunInstaller() {
        ASSERT_TRUE(platform::StartProcess(Installer, {}, PackageDir));
        ASSERT_TRUE(WaitUntilNoneRuns(Host(Installer), 180s))
            << "the installer did not end within three minutes; its boxes: " << Boxes();
    }
    std::string InstallerLog() const { return (Prefix->Root() / "dialogs.log").string(); }
    std::vector<TLoggedBox> InstallerBoxes() const {
        return platform::ReadDialogLog(InstallerLog());
    }
    std::string Boxes() const { return LoggedBoxesText(InstallerLog()); }
    Names ClientLog() const { return veltrixtest::ClientLog(*Workstation, InstallDir); }
    Names TarFiles(const std::string& folder) const {
        Names names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(Host(folder), ignored))
            if (entry.path().extension() == ".tar")
                names.push_back(entry.path().filename().string());
        return names;
    }

    // What the programs of one case find in their environment: the settings file in the
    // prefix's folder, the dialog log there with no answers, a login session of their own.
    struct TCaseEnvironment {
        explicit TCaseEnvironment(const fs::path& root)
            : Config("VELTRIX_CONFIG", (root / "veltrix.ini").string()),
              DialogLog(platform::DialogLogVariable, (root / "dialogs.log").string()),
              DialogAnswers(platform::DialogAnswersVariable, std::nullopt),
              QtPlatform("QT_QPA_PLATFORM", "offscreen") {}
        TScopedEnv Config;
        TScopedEnv DialogLog;
        TScopedEnv DialogAnswers;
        TScopedEnv QtPlatform;
        TLoginSession Session;
    };

    static TWinePrefix* Prefix;
    std::optional<testbed::TWorkstation> Workstation;
    std::optional<TCaseEnvironment> Environment;
    std::string OldImage;
};

TWinePrefix* WineInstallation::Prefix = nullptr;

// The version the installer reads from the PE decides the backup; a client-carrying package puts
// the new PE in place first, and that one makes the backup and the update runs.
TEST_F(WineInstallation, InstallerRunsTheWindowsClientForBackupAndPackagesInOrder) {
    const struct {
        const char* Name;
        testbed::TVersionNumbers Client;
        const char* ClientBefore;
        bool CarriesClient;
        Names Log;
        const char* ClientAfterwards;
    } cases[] = {
        {"old client, plain packages: no backup",
         OldClient,
         "2.0.9.999",
         false,
         {"update C:\\Veltrix\\VNP\\02alap.tar 2.0.9.999",
          "update C:\\Veltrix\\VNP\\03kieg.tar 2.0.9.999"},
         "2.0.9.999"},
        {"client replaced first, the new one backs up and applies",
         testbed::TVersionNumbers{2, 1, 0, 108},
         "2.1.0.108",
         true,
         {"backup 2.1.0.120", "update C:\\Veltrix\\VNP\\01EXEUPD.tar 2.1.0.120",
          "update C:\\Veltrix\\VNP\\02alap.tar 2.1.0.120",
          "update C:\\Veltrix\\VNP\\03kieg.tar 2.1.0.120"},
         "2.1.0.120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        LayOutInstallation(c.Client);
        TqvFileVersion before;
        ASSERT_TRUE(before.ReadFromFile(ClientExe));
        EXPECT_EQ(before.FourPartVersion(), c.ClientBefore);
        // Written out of order: the installer takes them by name.
        AddPackage("03kieg.tar", {testbed::CompressedMember("adat.sql", "-- 3")});
        AddPackage("02alap.tar", {testbed::CompressedMember("adat.sql", "-- 2")});
        if (c.CarriesClient)
            AddClientCarryingPackage("01EXEUPD.tar");

        RunInstaller();

        EXPECT_THAT(ClientLog(), ::testing::ElementsAreArray(c.Log)) << Boxes();
        TqvFileVersion after;
        ASSERT_TRUE(after.ReadFromFile(ClientExe));
        EXPECT_EQ(after.FourPartVersion(), c.ClientAfterwards);
        if (c.CarriesClient) {
            EXPECT_TRUE(testbed::ReadHostFile(Host(ClientExe)) == NewClientImage());
        }
        EXPECT_THAT(TarFiles(PackageDir), ElementsAre());
        EXPECT_THAT(TarFiles(std::string(PackageDir) + "ok\\"), ElementsAre());
        for (const TLoggedBox& box : InstallerBoxes())
            EXPECT_NE(box.front(), "error") << Boxes();
    }
}

TEST_F(WineInstallation, ClientRunningUnderWineIsNotOverwritten) {
    LayOutInstallation(testbed::TVersionNumbers{2, 1, 0, 108});
    AddClientCarryingPackage("01EXEUPD.tar");
    // The operator's client: started without arguments, it logs its start and stays running.
    Workstation->WriteFile(std::string(InstallDir) + "veltrixcli.control", "StartSleep=120000\n");
    pid_t client = 0;
    {
        const std::string program = ClientExe;
        std::vector<char*> argv{const_cast<char*>("wine"), const_cast<char*>(program.c_str()),
                                nullptr};
        ASSERT_EQ(posix_spawnp(&client, "wine", nullptr, nullptr, argv.data(), environ), 0);
    }
    struct TEndClient {
        pid_t Pid;
        ~TEndClient() {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    } endClient{client};
    ASSERT_TRUE(WaitFor([&] { return !ClientLog().empty(); }, 60s))
        << "the client did not start under Wine";

    RunInstaller();

    EXPECT_THAT(InstallerBoxes(),
                ::testing::Contains(ElementsAre("message", "veltrixupdate",
                                                std::string("Cannot create file ") + ClientExe)))
        << Boxes();
    EXPECT_TRUE(testbed::ReadHostFile(Host(ClientExe)) == OldImage)
        << "the running client was overwritten";
    EXPECT_THAT(ClientLog(), ElementsAre("start 2.1.0.108"));
    EXPECT_THAT(TarFiles(PackageDir), ElementsAre());
}

TEST_F(WineInstallation, SearchFindsTheInstallationsOnThePrefixsDrives) {
    LayOutInstallation(testbed::TVersionNumbers{2, 1, 0, 108});
    Workstation->WriteServerSettings("Z:\\Masik\\", "");
    Workstation->WriteRegistration("Z:\\Masik\\", {"VX-W2", "Masik Bt.", "6720 Szeged"});
    Workstation->WriteFile("C:\\VeltrixCheck\\veltrixcheck.xml",
                           "<VeltrixCheck>\r\n</VeltrixCheck>\r\n");
    ASSERT_EQ(platform::GetLogicalDriveStrings(), (std::vector<std::string>{"C:\\", "Z:\\"}));

    veltrixtest::TRecordingDialogs dialogs;
    Tfrmmain window("C:\\VeltrixCheck\\veltrixcheck");
    platform::RunGuarded([&] { window.FormActivate(nullptr); });

    std::vector<Names> rows;
    for (int i = 0; i < window.ListView1->topLevelItemCount(); ++i) {
        Names row;
        for (int column = 1; column < window.ListView1->columnCount(); ++column)
            row.push_back(FromQString(window.ListView1->topLevelItem(i)->text(column)));
        rows.push_back(row);
    }
    EXPECT_THAT(rows, ElementsAre(Names{"2.1.0.108", "", "", "", InstallDir, "VX-W1", "Wine Kft.",
                                        "1111 Budapest", ""},
                                  Names{"?", "", "", "", "Z:\\Masik\\", "VX-W2", "Masik Bt.",
                                        "6720 Szeged", ""}));
    EXPECT_TRUE(dialogs.Boxes().empty());
}

} // namespace
