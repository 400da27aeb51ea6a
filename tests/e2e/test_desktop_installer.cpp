// The real installer on a desktop (X under a window manager), at a person's pace: its real boxes
// and its notes window are left open for a few seconds and then answered from the keyboard.
// Nothing of the run may happen behind a box, and the program ends by itself once the run is over.
// Runs only under scripts/on-desktop (ctest: test_e2e_desktop_installer.desktop).
#include "platform/Processes.h"
#include "testbed/workstation/uWorkstation.h"
#include "tests/common/ScopedEnv.h"
#include "tests/e2e/RunningPrograms.h"
#include "tests/installer/InstallerWorkstation.h"
#include "tests/installer/ShownTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltrixtest;
using ::testing::ElementsAre;

// How long a person looks at a box before answering it.
constexpr auto PersonReads = 3s;
// Bounds that only a window or program that never comes (or never ends) reaches.
constexpr auto WindowSystemWait = 60s;

// What a shell command printed, or nullopt when it failed.
std::optional<std::string> CommandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return std::nullopt;
    std::string output;
    std::array<char, 256> chunk;
    while (size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get()))
        output.append(chunk.data(), n);
    if (::pclose(pipe.release()) != 0)
        return std::nullopt;
    return output;
}

// The visible windows whose title matches the regular expression (xdotool's own syntax).
std::vector<std::string> VisibleWindows(const std::string& titlePattern) {
    const auto output =
        CommandOutput("xdotool search --onlyvisible --name '" + titlePattern + "' 2>/dev/null");
    std::vector<std::string> ids;
    if (!output)
        return ids;
    for (size_t start = 0; start < output->size();) {
        const size_t end = output->find('\n', start);
        const std::string id = output->substr(start, end - start);
        if (!id.empty())
            ids.push_back(id);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return ids;
}

// Waits for the one visible window of that title, other than `answered` (a box just answered
// may still be on the screen for a moment), and returns its id.
std::string WaitForWindow(const std::string& titlePattern, const std::string& answered = {}) {
    std::string found;
    WaitFor(
        [&] {
            const auto windows = VisibleWindows(titlePattern);
            if (windows.size() == 1 && windows.front() != answered)
                found = windows.front();
            return !found.empty();
        },
        WindowSystemWait);
    return found;
}

// Answers the window with a key, as the operator does: it is brought to the front first.
bool PressKey(const std::string& window, const std::string& key) {
    return CommandOutput("xdotool windowactivate --sync " + window + " key --clearmodifiers " + key)
        .has_value();
}

// The window that `window` stands over for the window manager (WM_TRANSIENT_FOR), as xdotool
// names windows (in decimal), or empty when it has none.
std::string TransientFor(const std::string& window) {
    const auto output = CommandOutput("xprop -id " + window + " WM_TRANSIENT_FOR 2>/dev/null");
    const size_t hex = output ? output->find("0x") : std::string::npos;
    if (hex == std::string::npos)
        return {};
    return std::to_string(std::stoul(output->substr(hex), nullptr, 16));
}

const std::string InstallerBox = "^veltrixupdate$";
const std::string MainWindow = "^Veltrix update";
const std::string NotesWindow = "^Friss";

class DesktopInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!std::getenv("DISPLAY") || !platform || std::string(platform) != "xcb")
            GTEST_SKIP() << "needs a desktop: runs under scripts/on-desktop";
        if (!CommandOutput("command -v xdotool"))
            GTEST_SKIP() << "xdotool is not installed (scripts/install-deps installs it)";
        Workstation.InstallClient("2.1.0.108");
        fs::copy_file(VELTRIX_INSTALLER_PROGRAM, Installer());
    }

    fs::path Installer() const { return Workstation.Host("C:\\Veltrix\\VNP\\veltrixupdate"); }
    void Start() {
        ASSERT_TRUE(
            platform::StartProcess("C:\\Veltrix\\VNP\\veltrixupdate", {}, "C:\\Veltrix\\VNP\\"));
    }
    bool InstallerRuns() const { return !ProcessesRunning(Installer()).empty(); }

    TInstallerWorkstation Workstation;
    TLoginSession Session;
    // The boxes are real: no dialog log.
    TScopedEnv NoLog{"VELTRIX_DIALOG_LOG", std::nullopt};
};

TEST_F(DesktopInstaller, StartUpErrorBoxHoldsTheRunBackAndTheProgramEndsByItself) {
    // No VeltrixMetaData.xml above the package folder: creation shows its error box.
    Workstation.WriteFile("C:\\Veltrix\\VNP\\a.tar", "a");
    Start();

    const std::string box = WaitForWindow(InstallerBox);
    ASSERT_FALSE(box.empty()) << "the start-up error box never showed";
    std::this_thread::sleep_for(PersonReads);
    // Behind the box: no run, no window of the run.
    EXPECT_TRUE(Workstation.Exists("C:\\Veltrix\\VNP\\a.tar")) << "the client ran behind the box";
    EXPECT_THAT(Workstation.ClientLog(), ElementsAre());
    EXPECT_THAT(VisibleWindows(MainWindow), ElementsAre());
    EXPECT_THAT(VisibleWindows(InstallerBox), ElementsAre(box));
    ASSERT_TRUE(PressKey(box, "Return"));

    // Once answered, the window shows and the run starts; its closing message ends it.
    const std::string done = WaitForWindow(InstallerBox, box);
    ASSERT_FALSE(done.empty()) << "the run's message never showed";
    EXPECT_FALSE(Workstation.Exists("C:\\Veltrix\\VNP\\a.tar"));
    EXPECT_THAT(VisibleWindows(MainWindow).size(), 1u);
    std::this_thread::sleep_for(PersonReads);
    EXPECT_TRUE(InstallerRuns());
    ASSERT_TRUE(PressKey(done, "Return"));

    EXPECT_TRUE(WaitUntilNoneRuns(Installer(), WindowSystemWait))
        << "the installer did not end after its run";
}

TEST_F(DesktopInstaller, NotesWindowHoldsTheRunUntilOkAndTheProgramEndsByItself) {
    Workstation.WriteMetadata("C:\\Data");
    Workstation.ControlClient("Notes=<p>Megjelent a 2.2-es verzi\xF3.</p>\n");
    Workstation.WriteFile("C:\\Veltrix\\VNP\\a.tar", "a");
    Workstation.WriteFile("C:\\Veltrix\\b.new", "new");
    Start();

    const std::string notes = WaitForWindow(NotesWindow);
    ASSERT_FALSE(notes.empty()) << "the notes window never showed";
    std::this_thread::sleep_for(PersonReads);
    // Behind the notes: the page is still there, the replacement file not yet put in place.
    EXPECT_TRUE(Workstation.Exists("C:\\Veltrix\\veltrixmanual\\update.html"));
    EXPECT_TRUE(Workstation.Exists("C:\\Veltrix\\b.new"));
    EXPECT_TRUE(InstallerRuns());
    ASSERT_TRUE(PressKey(notes, "Return"));

    EXPECT_TRUE(WaitUntilNoneRuns(Installer(), WindowSystemWait))
        << "the installer did not end after its run";
    EXPECT_FALSE(Workstation.Exists("C:\\Veltrix\\veltrixmanual\\update.html"));
    EXPECT_EQ(Workstation.ReadFile("C:\\Veltrix\\b"), "new");
}

TEST_F(DesktopInstaller, AltF4DuringTheRunIsRefusedAndTheRunGoesOnToItsEnd) {
    Workstation.WriteMetadata("C:\\Data");
    Workstation.WriteFile("C:\\Veltrix\\VNP\\a.tar", "a");
    // The client's backup run waits for the test, so the run's own box cannot come before the
    // close is asked for (a close that reached that box would answer it).
    const fs::path release = Workstation.Root() / "release-backup";
    Workstation.ControlClient("HoldUntil=" + release.string() + "\n");
    Start();

    const std::string window = WaitForWindow(MainWindow);
    ASSERT_FALSE(window.empty()) << "the installer's window never showed";
    ASSERT_TRUE(WaitFor([&] { return !Workstation.ClientLog().empty(); }, WindowSystemWait))
        << "the run never started its backup";
    // The window manager offers the close (openbox turns Alt+F4 into a close request) while the
    // run waits for the client.
    ASSERT_TRUE(PressKey(window, "alt+F4"));
    std::ofstream(release) << "go";

    // The run goes on and ends with its message, the window still there behind it and the box
    // its own.
    const std::string done = WaitForWindow(InstallerBox);
    ASSERT_FALSE(done.empty()) << "the run's message never showed";
    EXPECT_FALSE(Workstation.Exists("C:\\Veltrix\\VNP\\a.tar"));
    EXPECT_THAT(VisibleWindows(MainWindow), ElementsAre(window));
    EXPECT_EQ(TransientFor(done), window);
    ASSERT_TRUE(PressKey(done, "Return"));

    EXPECT_TRUE(WaitUntilNoneRuns(Installer(), WindowSystemWait))
        << "the installer did not end after its run";
}

} // namespace
