// The report export on a drive-mapped workstation: the chosen report and the temporary report,
// SaveDir, the documents folder, cancelling, the failures and what each leaves behind.
#include "checker/uReportExport.h"
#include "platform/Exceptions.h"
#include "platform/Settings.h"
#include "tests/checker/CheckerWorkstation.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>

using platform::EFCreateError;
using platform::EFOpenError;
using platform::Exception;

namespace veltrixtest {

using namespace checker;

namespace {

using Names = std::vector<std::string>;

// The exporter is built on this folder, so the template is read from here, while Temporary is the
// fixed path that every export writes, whichever report the dialog picks.
const std::string CheckerFolder = "C:\\checker\\";
const std::string Template = "C:\\checker\\template.htm";
const std::string Temporary = "C:\\temp\\vchk.html";

// The save dialog: answers with the next file (none: cancel) and records its initial folders.
class ScriptedSaveDialog : public IReportSaveDialog {
public:
    // Each start folder offered is recorded, so a test can tell whether the exporter chose the
    // documents folder or the stored SaveDir.
    void SetInitialDir(const std::string& folder) override { InitialDirs.push_back(folder); }
    // Every run is counted and only a non-empty Choice accepts, so an empty Choice acts as a
    // cancel; Runs separates an export that skipped the dialog (0) from one that showed it (1).
    bool Execute() override {
        ++Runs;
        return !Choice.empty();
    }
    std::string FileName() const override { return Choice; }

    std::string Choice;
    std::vector<std::string> InitialDirs;
    int Runs = 0;
};

// mktime reads tm_year from 1900 and tm_mon from 0, so (2026, 11, 1, ...) becomes tm_year 126 and
// tm_mon 10; tm_isdst -1 lets mktime decide daylight saving for that date.
std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour,
                                                  int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Fixed moment handed to the exporter as its clock, so the $Keszult text in ExpectedReport is
// known in advance.
const auto ExportMoment = LocalMoment(2026, 11, 1, 9, 5, 3);

// A workstation with a template beside the checker, an exporter and its dialog.
struct ReportWorkstation {
    ReportWorkstation() {
        // LF line ends and one row block, so each report shows both the CR LF conversion and one
        // table row for each entry of Rows.
        Ws.WriteFile(Template, "<html>\n{repeat}<tr><td>$SerialNo</td><td>$Felhasznalo</td></tr>"
                               "\n{/repeat}<p>$Keszult</p>\n</html>");
    }

    // Success gives an empty string and a thrown Exception gives its message, so the failure table
    // can compare outcomes as plain strings.
    std::string Export(bool askForFile) {
        try {
            Exporter.Export(Rows, Dialog, askForFile, LastReport);
            return "";
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    std::string SaveDir() const {
        return platform::ReadRegistryString(SaveDirKey, SaveDirValue, "<none>");
    }

    TCheckerWorkstation Ws;
    TRecordingShell Shell;
    // The clock lambda pins the made-at moment; the SaveDir reader and writer and the recording
    // shell are the exporter's only ways out to settings and opening files.
    TReportExport Exporter{
        CheckerFolder, {ReadSaveDir, WriteSaveDir, Shell}, [] { return ExportMoment; }};
    // The first row carries &, < and > and a non-ASCII byte, which reach the report unescaped; the
    // second row has empty fields.
    std::vector<TReportRowValues> Rows = {
        {"2.1.0.1", "K1", "m", "http://h/", "D:\\V1\\", "S-1", "Alfa & <Co>",
         "P\xE9"
         "cs"},
        {"2.1.0.2", "K2", "m", "", "D:\\V2\\", "S-2", "Beta", ""}};
    ScriptedSaveDialog Dialog;
    std::string LastReport;
};

class ReportExport : public ::testing::Test, public ReportWorkstation {};

// Only $SerialNo and $Felhasznalo of each row and $Keszult appear, and every line, the last
// included, ends in CR LF.
std::string ExpectedReport() {
    return "<html>\r\n<tr><td>S-1</td><td>Alfa & <Co></td></tr>\r\n"
           "<tr><td>S-2</td><td>Beta</td></tr>\r\n<p>" +
           ExportMomentText(ExportMoment) + "</p>\r\n</html>\r\n";
}

// The older temporary report is overwritten, SaveDir becomes the chosen file's folder with a
// trailing backslash, and LastReport names the temporary report, not the chosen one.
TEST_F(ReportExport, ChosenReportAndTemporaryReportBothWritten) {
    Ws.WriteFile(Temporary, "an older report");
    Dialog.Choice = "D:\\out\\mine.html";
    Ws.MakeFolder("D:\\out");

    EXPECT_EQ(Export(true), "");

    EXPECT_EQ(Ws.ReadFile("D:\\out\\mine.html"), ExpectedReport());
    EXPECT_EQ(Ws.ReadFile(Temporary), ExpectedReport());
    EXPECT_EQ(SaveDir(), "D:\\out\\");
    EXPECT_EQ(LastReport, Temporary);
    EXPECT_EQ(Dialog.InitialDirs, (Names{TCheckerWorkstation::DocumentsFolder}));
    EXPECT_EQ(Ws.Names("D:\\out"), (Names{"mine.html"}));
}

// Each export's dialog starts where the previous chosen file lay: documents folder, then D:\out\,
// then C:\; the final cancel leaves SaveDir at C:\.
TEST_F(ReportExport, SaveDirRoundTrip) {
    Ws.MakeFolder("D:\\out");
    Dialog.Choice = "D:\\out\\first.html";
    EXPECT_EQ(Export(true), "");
    Dialog.Choice = "C:\\second.html";
    EXPECT_EQ(Export(true), "");
    Dialog.Choice = "";
    EXPECT_EQ(Export(true), "");
    EXPECT_EQ(Dialog.InitialDirs,
              (Names{TCheckerWorkstation::DocumentsFolder, "D:\\out\\", "C:\\"}));
    EXPECT_EQ(SaveDir(), "C:\\");
}

// Cancelling leaves SaveDir and LastReport as they were and creates no C:\temp, so nothing is
// written before the dialog answers.
TEST_F(ReportExport, CancelWritesNothing) {
    platform::WriteRegistryString(SaveDirKey, SaveDirValue, "D:\\kept\\");
    LastReport = "before";
    EXPECT_EQ(Export(true), "");
    EXPECT_EQ(Dialog.Runs, 1);
    EXPECT_EQ(Dialog.InitialDirs, (Names{"D:\\kept\\"}));
    EXPECT_EQ(SaveDir(), "D:\\kept\\");
    EXPECT_EQ(LastReport, "before");
    EXPECT_FALSE(Ws.Exists("C:\\temp"));
}

TEST_F(ReportExport, WithoutTheDialogOnlyTheTemporaryReport) {
    EXPECT_EQ(Export(false), "");
    EXPECT_EQ(Dialog.Runs, 0);
    EXPECT_EQ(Ws.ReadFile(Temporary), ExpectedReport());
    EXPECT_EQ(LastReport, Temporary);
    EXPECT_EQ(SaveDir(), "<none>");
}

// The trailing "b" has no line end in the template yet gets a CR LF in the report.
TEST_F(ReportExport, LfTemplateGivesCrLfReport) {
    Ws.WriteFile(Template, "a\n{repeat}$SerialNo\n{/repeat}b");
    EXPECT_EQ(Export(false), "");
    EXPECT_EQ(Ws.ReadFile(Temporary), "a\r\nS-1\r\nS-2\r\nb\r\n");
}

// The flags of the four cases fix the order of steps: start folder, dialog, SaveDir write,
// template read, chosen report, temporary report; a failure stops every step after it.
TEST(ReportExportFailures, StopTheExportWhereTheyHappen) {
    const struct {
        const char* name;
        std::function<void(ReportWorkstation&)> arrange;
        std::string message;
        bool dialogRan;
        bool saveDirWritten;
        bool chosenWritten;
        bool temporaryWritten;
    } cases[] = {
        {"no documents folder and no SaveDir",
         [](ReportWorkstation& t) { t.Ws.MoveHomeOffTheDrives(); },
         "Could not determine My Documents path", false, false, false, false},
        {"template missing", [](ReportWorkstation& t) { t.Ws.Remove(Template); },
         "Cannot open file " + Template, true, true, false, false},
        {"chosen report cannot be created",
         [](ReportWorkstation& t) { t.Dialog.Choice = "D:\\missing\\mine.html"; },
         "Cannot create file D:\\missing\\mine.html", true, true, false, false},
        {"temporary folder is a file",
         [](ReportWorkstation& t) { t.Ws.WriteFile("C:\\temp", "x"); },
         "Cannot create file " + Temporary, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh workstation with the template and a D:\out folder before
        // its own arrangement.
        ReportWorkstation t;
        t.Dialog.Choice = "D:\\out\\mine.html";
        t.Ws.MakeFolder("D:\\out");
        c.arrange(t);

        EXPECT_EQ(t.Export(true), c.message);

        EXPECT_EQ(t.Dialog.Runs, c.dialogRan ? 1 : 0);
        EXPECT_EQ(t.SaveDir() != "<none>", c.saveDirWritten);
        // Checks the path the case left in Choice, which the third case moves to a missing folder.
        EXPECT_EQ(t.Ws.Exists(t.Dialog.Choice), c.chosenWritten);
        EXPECT_EQ(t.Ws.Exists(Temporary), c.temporaryWritten);
    }
}

// Without drive C the chosen report is written and LastReport already names it when the temporary
// report fails, so LastReport is set between the two writes; with no rows, $Cim outside any block
// stays as written.
TEST(ReportExportDrives, TemporaryReportWithoutDriveC) {
    TCheckerWorkstation ws("D");
    TRecordingShell shell;
    ws.WriteFile("D:\\checker\\template.htm", "<p>$Cim</p>");
    TReportExport exporter("D:\\checker\\", {ReadSaveDir, WriteSaveDir, shell});
    ScriptedSaveDialog dialog;
    dialog.Choice = "D:\\mine.html";
    std::string lastReport;
    try {
        exporter.Export({}, dialog, true, lastReport);
        ADD_FAILURE() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + Temporary);
    }
    EXPECT_EQ(ws.ReadFile("D:\\mine.html"), "<p>$Cim</p>\r\n");
    EXPECT_EQ(lastReport, "D:\\mine.html");
}

// ExportAndOpen never runs the dialog; when the template is missing it throws EFOpenError before
// opening anything, so Opened keeps its single entry.
TEST_F(ReportExport, DetailedReportOpensTheTemporaryReport) {
    Exporter.ExportAndOpen(Rows, Dialog, LastReport);
    EXPECT_EQ(Shell.Opened, (TOpened{{Temporary, ""}}));
    EXPECT_EQ(Dialog.Runs, 0);

    Ws.Remove(Template);
    EXPECT_THROW(Exporter.ExportAndOpen(Rows, Dialog, LastReport), EFOpenError);
    EXPECT_EQ(Shell.Opened.size(), 1u);
}

// The made-at text follows the regional setting for time, LC_ALL before LC_TIME before LANG,
// and never the language of the messages.
TEST_F(ReportExport, MadeAtFollowsTheRegionalSettingForTime) {
    // An empty LC_ALL or LC_TIME counts as unset (second and fifth cases); LC_MESSAGES alone never
    // changes the format (fourth case), and LANG with an @euro modifier still gives the hu_HU
    // text.
    const struct {
        std::optional<std::string> all, time, messages, lang;
        const char* madeAt;
    } cases[] = {
        {std::nullopt, "hu_HU.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "2026. 11. 01. 9:05:03"},
        {"", "hu_HU.UTF-8", std::nullopt, "en_US.UTF-8", "2026. 11. 01. 9:05:03"},
        {"de_DE.UTF-8", "hu_HU.UTF-8", std::nullopt, "en_US.UTF-8", "01.11.26 09:05:03"},
        {std::nullopt, std::nullopt, "hu_HU.UTF-8", "en_US.UTF-8", "11/1/26 9:05:03 AM"},
        {std::nullopt, "", "en_US.UTF-8", "hu_HU.UTF-8@euro", "2026. 11. 01. 9:05:03"},
    };
    for (const auto& c : cases) {
        TScopedEnv all("LC_ALL", c.all);
        TScopedEnv time("LC_TIME", c.time);
        TScopedEnv messages("LC_MESSAGES", c.messages);
        TScopedEnv lang("LANG", c.lang);
        Exporter.ExportAndOpen(Rows, Dialog, LastReport);
        const std::string report = Ws.ReadFile(Temporary);
        EXPECT_NE(report.find(std::string("<p>") + c.madeAt + "</p>"), std::string::npos)
            << c.madeAt << " not in " << report;
    }
}

// hu_HU gives hours without a leading zero, de_DE a two-digit year, en_US a 12-hour clock; only an
// exact midnight drops the time, since one millisecond later shows 0:00:00.
TEST(ExportMoment, ShortDateBlankLongTime) {
    const struct {
        const char* locale;
        std::chrono::system_clock::time_point moment;
        const char* text;
    } cases[] = {
        {"hu_HU", LocalMoment(2026, 11, 1, 9, 5, 3), "2026. 11. 01. 9:05:03"},
        {"de_DE", LocalMoment(2026, 11, 1, 21, 5, 3), "01.11.26 21:05:03"},
        {"en_US", LocalMoment(2026, 11, 1, 21, 5, 3), "11/1/26 9:05:03 PM"},
        // Exactly midnight: the date alone.
        {"hu_HU", LocalMoment(2026, 11, 1, 0, 0, 0), "2026. 11. 01."},
        {"hu_HU", LocalMoment(2026, 11, 1, 0, 0, 0) + std::chrono::milliseconds(1),
         "2026. 11. 01. 0:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportMomentText(c.moment, c.locale), c.text) << c.locale;
}

} // namespace

} // namespace veltrixtest
