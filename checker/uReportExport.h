// The HTML report export: the installation list written through the template beside the
// checker into a file the operator chooses, and every time into the temporary report.
#pragma once

#include "checker/Texts.h"
#include "checker/uReportTemplate.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class IShell;
}

namespace checker {

struct TInstallationRow;

// The registry key that holds SaveDir, counted from HKEY_CURRENT_USER.
inline constexpr const char* SaveDirKey = "\\Software\\Veltrix\\VeltrixCheck\\Params";
inline constexpr const char* SaveDirValue = "SaveDir";
// Written by every export; the main window deletes it when it is destroyed.
inline constexpr const char* TemporaryReportFolder = "C:\\temp";
inline constexpr const char* TemporaryReportPath = texts::TemporaryReportFile;
inline constexpr const char* ReportTemplateName = "template.htm";

// Sub-items 0 to 7 of a row (empty where the row has fewer).
TReportRowValues ReportValuesOf(const TInstallationRow& row);

// The save dialog as the export uses it. File names are Windows paths.
class IReportSaveDialog {
public:
    virtual ~IReportSaveDialog() = default;
    virtual void SetInitialDir(const std::string& folder) = 0;
    // Runs the dialog; false when the operator cancels it.
    virtual bool Execute() = 0;
    virtual std::string FileName() const = 0;
};

// The current user's documents folder, without a trailing backslash; raises Exception "Could
// not determine My Documents path" when the shell cannot tell it.
std::string GetMyDocumentsPath();
// The folder the save dialog starts in: SaveDir, else the documents folder.
std::string ReadSaveDir();
// Records SaveDir; raises "Failed to set data for 'SaveDir'" when it cannot be written.
void WriteSaveDir(const std::string& folder);

// The moment as the user's regional settings write a date and time: the short date, a blank
// and the long time (with seconds); only the date at exactly midnight. `locale` is an ICU
// locale name; none means the user's regional setting for time (LC_ALL, else LC_TIME, else LANG),
// whatever the language of the messages.
std::string ExportMomentText(std::chrono::system_clock::time_point moment,
                             const char* locale = nullptr);

// What an export works through; the main window passes ReadSaveDir, WriteSaveDir and the
// program's shell.
struct TReportExportCollaborators {
    std::function<std::string()> ReadSaveDir;
    std::function<void(const std::string& folder)> WriteSaveDir;
    platform::IShell& Shell;
};

class TReportExport {
public:
    using TClock = std::function<std::chrono::system_clock::time_point()>;

    // `checkerFolder` holds template.htm and ends with a backslash.
    TReportExport(std::string checkerFolder, TReportExportCollaborators collaborators,
                  TClock clock = std::chrono::system_clock::now);

    // The export (Tfrmmain.Button1Click). With `askForFile` the operator picks the report in
    // `dialog` (a cancel ends the export with nothing written) and its folder becomes SaveDir;
    // without, no dialog is shown and only the temporary report is written. Either way the
    // report also goes to C:\temp\vchk.html. `lastReport` (Tfrmmain.FLastReport) names the
    // report file before the document is built and the temporary report once that is saved.
    void Export(const std::vector<TReportRowValues>& rows, IReportSaveDialog& dialog,
                bool askForFile, std::string& lastReport) const;

    // Tfrmmain.Button3Click: the export without a dialog, then the temporary report opened
    // through the shell. A failed export opens nothing.
    void ExportAndOpen(const std::vector<TReportRowValues>& rows, IReportSaveDialog& dialog,
                       std::string& lastReport) const;

private:
    std::string BuildReport(const std::vector<TReportRowValues>& rows) const;

    std::string FCheckerFolder;
    TReportExportCollaborators FWith;
    TClock FClock;
};

} // namespace checker
