// The dialog log, through which programs that tests run as processes of their own end without an
// operator: the scripted boxes and their lines, the choice the programs' start-up makes, the
// notes window that closes itself, and the real installer program ending on its question.
#include "gui/QtDialogs.h"
#include "gui/WebBrowser.h"
#include "installer/ufrmupdatehtml.h"
#include "platform/Processes.h"
#include "platform/ScriptedDialogs.h"
#include "testbed/packmaker/PackageMaker.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/e2e/InstallerProgram.h"
#include "tests/e2e/RunningPrograms.h"
#include "tests/installer/InstallerWorkstation.h"
#include "tests/installer/ShownTexts.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace veltrixtest;
using ::testing::ElementsAre;

// The title field comes from SetApplicationTitle, which is why every expected line carries
// "veltrixupdate".
TEST(DialogLog, EveryBoxIsOneLineThatReadsBackUnchanged) {
    const TTemporaryFolder folder("dialoglog");
    const std::string log = folder.File("dialogs.log").string();
    platform::SetApplicationTitle("veltrixupdate");
    const struct {
        const char* what;
        std::string text;
        std::string written; // the text as the line holds it
    } cases[] = {
        {"CP1250 letters as they are", "Friss\xEDt\xE9s k\xE9sz.", "Friss\xEDt\xE9s k\xE9sz."},
        {"backslashes of a path", "D:\\Veltrix\\new\\nincs.tar", "D:\\Veltrix\\new\\nincs.tar"},
        {"line breaks", "Hiba:\r\nnincs meg", "Hiba:^M^Jnincs meg"},
        {"a tab inside", "a\tb", "a^Ib"},
        {"the escape character itself", "2^3 ^J", "2^^3 ^^J"},
        {"empty", "", ""},
    };
    platform::TScriptedDialogs dialogs(log, "");
    std::string expected;
    for (const auto& c : cases) {
        dialogs.ShowError(c.text);
        expected += "error\tveltrixupdate\t" + c.written + "\n";
    }
    dialogs.ShowMessage("k\xE9sz");
    expected += "message\tveltrixupdate\tk\xE9sz\n";

    // Checks the raw bytes first (kind, title and text joined by tabs, one line per box), then
    // checks that reading the log undoes the escaping.
    EXPECT_EQ(testbed::ReadHostFile(log), expected);
    const auto lines = platform::ReadDialogLog(log);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i], (TLoggedBox{"error", "veltrixupdate", cases[i].text})) << cases[i].what;
}

TEST(DialogLog, QuestionsTakeTheScriptedAnswersInOrderThenNo) {
    const TTemporaryFolder folder("dialoglog");
    const std::string log = folder.File("dialogs.log").string();
    // The answers are trimmed and compared without regard to case; anything other than yes, such
    // as "maybe", counts as no. Once the list is used up, each further question gets no.
    platform::TScriptedDialogs dialogs(log, " Yes ,no,YES,maybe");
    const std::string title = installer_shown::WelcomeTitle;
    std::vector<bool> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(dialogs.AskYesNo("Q" + std::to_string(i), title));

    EXPECT_THAT(answers, ElementsAre(true, false, true, false, false));
    // Each question's line holds the answer that was given, as "yes" or "no", after the text.
    EXPECT_THAT(platform::ReadDialogLog(log),
                ElementsAre(TLoggedBox{"question", title, "Q0", "yes"},
                            TLoggedBox{"question", title, "Q1", "no"},
                            TLoggedBox{"question", title, "Q2", "yes"},
                            TLoggedBox{"question", title, "Q3", "no"},
                            TLoggedBox{"question", title, "Q4", "no"}));
}

// The checker and the installer may write to one log at the same time.
TEST(DialogLog, LinesOfWritersAtTheSameTimeStayWhole) {
    const TTemporaryFolder folder("dialoglog");
    const std::string log = folder.File("dialogs.log").string();
    // This line is written before the threads start, so it must still come first; the writers
    // append and never rewrite the file.
    platform::AppendDialogLogLine(log, {"message", "earlier", "line"});
    // Lines of 5000 characters make it more likely that two unguarded writes would interleave;
    // each of the 400 lines must come back with exactly 3 fields and one whole text.
    const std::string longA(5000, 'a'), longB(5000, 'b');
    auto writer = [&log](const std::string& text) {
        platform::TScriptedDialogs dialogs(log, "");
        for (int i = 0; i < 200; ++i)
            dialogs.ShowMessage(text);
    };
    std::thread first(writer, longA), second(writer, longB);
    first.join();
    second.join();

    const auto lines = platform::ReadDialogLog(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), (TLoggedBox{"message", "earlier", "line"}));
    int ofA = 0, ofB = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 3u) << "line " << i;
        ofA += lines[i][2] == longA;
        ofB += lines[i][2] == longB;
    }
    EXPECT_EQ(ofA, 200);
    EXPECT_EQ(ofB, 200);
}

TEST(DialogLog, UnwritableLogNeitherFailsTheBoxNorChangesTheAnswer) {
    const TTemporaryFolder folder("dialoglog");
    // The log's folder does not exist, so no line can be written; the box must still return, with
    // the answer from the script.
    platform::TScriptedDialogs dialogs(folder.File("missing/dialogs.log").string(), "yes");
    EXPECT_NO_THROW(dialogs.ShowError("x"));
    EXPECT_TRUE(dialogs.AskYesNo("y", "t"));
    // Writing the log must not create the missing folder.
    EXPECT_FALSE(fs::exists(folder.Path() / "missing"));
}

TEST(DialogLog, StartUpScriptsTheBoxesOnlyWhenTheVariableNamesALog) {
    const TTemporaryFolder folder("dialoglog");
    const std::string log = folder.File("dialogs.log").string();
    const struct {
        const char* what;
        std::optional<std::string> variable;
        bool scripted;
    } cases[] = {
        {"unset", std::nullopt, false},
        {"empty", "", false},
        {"a file", log, true},
    };
    for (const auto& c : cases) {
        // The empty case shows that a set but empty variable counts as unset.
        const TScopedEnv variable(platform::DialogLogVariable, c.variable);
        // The program path passed here becomes the title of the scripted boxes, which is why the
        // logged line below carries "veltrixupdate".
        InstallGuiPlatform("/opt/veltrix/veltrixupdate");
        EXPECT_EQ(dynamic_cast<platform::TScriptedDialogs*>(&platform::Dialogs()) != nullptr,
                  c.scripted)
            << c.what;
        EXPECT_EQ(dynamic_cast<QtDialogs*>(&platform::Dialogs()) != nullptr, !c.scripted) << c.what;
    }
    // The scripted boxes take the program's title and return at once.
    {
        const TScopedEnv variable(platform::DialogLogVariable, log);
        InstallGuiPlatform("/opt/veltrix/veltrixupdate");
        platform::Dialogs().ShowError("Friss\xEDt\xE9si hiba.");
    }
    // The variable's scope has ended, so this puts the Qt boxes back, titled with the test
    // program's own name, for the tests that run after this one in the same process.
    InstallGuiPlatform(QCoreApplication::applicationFilePath().toStdString().c_str());
    EXPECT_THAT(platform::ReadDialogLog(log),
                ElementsAre(TLoggedBox{"error", "veltrixupdate", "Friss\xEDt\xE9si hiba."}));
}

class NotesWindow : public ::testing::Test {
protected:
    NotesWindow() { Workstation.WriteFile(Page, "<p>Friss\xEDtve.</p>"); }

    // A new window showing the page, as the installer's main window makes it.
    QPointer<TfrmUpdateHtml> Open() {
        // The window is owned by Owner, so one that never deletes itself is still destroyed with
        // the fixture.
        auto* window = new TfrmUpdateHtml(&Owner, platform::Shell());
        window->WebBrowser1->Navigate(Page);
        return window;
    }
    // The log lies in the workstation's temporary folder, so it disappears with the fixture.
    std::string Log() const { return (Workstation.Root() / "dialogs.log").string(); }

    static constexpr char Page[] = "C:\\Veltrix\\veltrixmanual\\update.html";
    TInstallerWorkstation Workstation;
    QWidget Owner;
};

TEST_F(NotesWindow, UnderTheLogRecordsItsPageAndClosesItselfAsOk) {
    const TScopedEnv variable(platform::DialogLogVariable, Log());
    QPointer<TfrmUpdateHtml> window = Open();
    // Should the seam not close it, this does, and the result tells.
    QTimer::singleShot(10s, window, [window] { window->reject(); });

    EXPECT_EQ(window->exec(), QDialog::Accepted);

    EXPECT_THAT(platform::ReadDialogLog(Log()), ElementsAre(TLoggedBox{"notes", Page}));
    // Runs the deletions the closing window scheduled, so the QPointer can show whether the window
    // really deleted itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "the window outlived its closing";
}

TEST_F(NotesWindow, WithoutTheLogWaitsForTheOperator) {
    const TScopedEnv variable(platform::DialogLogVariable, std::nullopt);
    QPointer<TfrmUpdateHtml> window = Open();
    window->show();
    // Two passes give a close that the first pass posts the chance to run as well; a window that
    // closed itself without a log would then be hidden.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(fs::exists(Log()));
    // Closed the way the operator's OK would close it, after which the window must delete itself
    // just as it does under the log.
    window->done(QDialog::Accepted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// It ends on its closing question, answered from the variable, and starts the client only on
// Yes.
TEST(DialogLogAcrossProcesses, InstallerEndsOnItsClosingQuestionAsAnswered) {
    const struct {
        const char* answers;
        const char* given;
        std::vector<std::string> clientLog;
    } cases[] = {
        {"", "no", {}},
        {"yes", "yes", {"start 2.1.0.108"}},
    };
    for (const auto& c : cases) {
        // The installer is made first and the answers variable is set after it, but both come
        // before RunToItsEnd, so the started process inherits them.
        const TInstallerProgram installer;
        const TScopedEnv answers(platform::DialogAnswersVariable, c.answers);

        // An empty answer list makes the closing question take no, the default once the list runs
        // out.
        ASSERT_TRUE(installer.RunToItsEnd()) << c.answers;

        EXPECT_THAT(platform::ReadDialogLog(installer.Log),
                    ElementsAre(TLoggedBox{"question", installer_shown::WelcomeTitle,
                                           installer_shown::NothingToInstall, c.given}))
            << c.answers;
        if (!c.clientLog.empty()) {
            // The client is started detached and may write its line only after the installer has
            // ended, so its log is polled rather than read once.
            EXPECT_TRUE(WaitFor([&] { return installer.Ws.ClientLog() == c.clientLog; }, 30s))
                << c.answers;
        } else {
            // A client started by mistake was running when the installer ended; once it has
            // ended too, its line would be in the log.
            ASSERT_TRUE(WaitUntilNoneRuns(installer.Ws.Host(ClientExe), 30s)) << c.answers;
            // Only after every client process has ended can an empty log prove that no client ran.
            EXPECT_EQ(installer.Ws.ClientLog(), c.clientLog) << c.answers;
        }
    }
}

// A passphrase outside CP1250 could key no package as the vendor made it: the installer says
// so, naming the setting, and ends before it looks at the package folder.
TEST(DialogLogAcrossProcesses, InstallerRefusesAPassphraseOutsideCp1250) {
    // The passphrase is passed as a settings line of the workstation's settings file, which the
    // error box must name along with the setting.
    const TInstallerProgram installer("PackagePassphrase=jelsz\xD0\x96\n"); // Cyrillic

    ASSERT_TRUE(installer.RunToItsEnd());

    const auto boxes = platform::ReadDialogLog(installer.Log);
    // On failure the message shows every logged box in brackets, so an unexpected extra box is
    // easy to see.
    ASSERT_EQ(boxes.size(), 1u) << LoggedBoxesText(installer.Log);
    EXPECT_EQ(boxes[0][0], "error");
    EXPECT_THAT(boxes[0][2], ::testing::HasSubstr("setting PackagePassphrase in " +
                                                  installer.Ws.SettingsFile().string()));
    // The installer ends before any package work is done, so the client never starts and its log
    // stays empty.
    EXPECT_TRUE(installer.Ws.ClientLog().empty());
}

} // namespace
