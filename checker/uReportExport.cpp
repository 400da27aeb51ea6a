/*
 * Builds and saves the HTML report. BuildReport reads template.htm from the checker folder as raw
 * bytes and fills it with the rows' eight values and the clock's moment. Export then writes the
 * result to the file the operator chose, if any, and always to the temporary report. The moment's
 * text comes from ICU date formatters opened for a locale taken from the environment, and is
 * turned into CP1250 text. SaveDir goes through the collaborators; the main window plugs in
 * ReadSaveDir and WriteSaveDir from here.
 */
#include "checker/uReportExport.h"

#include "checker/uInstallationRow.h"
#include "platform/FileStream.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/ReplacingFile.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace checker {

namespace {

// The template's bytes as they stand: no character conversion.
std::string ReadTemplate(const std::string& fileName) {
    platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

// The folder part of a chosen file: its path up to and including the last backslash.
std::string FolderOfChosenFile(const std::string& fileName) {
    // A name without a backslash gives an empty folder, and that empty text is what gets recorded
    // as SaveDir. For example, "D:\reports\a.html" gives "D:\reports\".
    const size_t backslash = fileName.rfind('\\');
    return backslash == std::string::npos ? std::string() : fileName.substr(0, backslash + 1);
}

bool IsExactlyMidnight(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(moment);
    // A moment with any milliseconds past its whole second is never midnight. For example,
    // 00:00:00.250 local time differs from its whole second converted back, so it gets its time
    // too.
    if (time_point_cast<milliseconds>(moment) !=
        time_point_cast<milliseconds>(system_clock::from_time_t(seconds)))
        return false;
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
}

// The user's regional setting for dates and times as an ICU locale name: the first of LC_ALL,
// LC_TIME and LANG that is set and not empty, without its code set or modifier ("hu_HU.UTF-8"
// is "hu_HU"). The messages' language (LC_MESSAGES, which ICU's default follows) plays no part.
std::string RegionalTimeLocale() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        const std::string_view setting(value);
        // The name stops at the first '.' or '@', so "de_DE.UTF-8@euro" gives "de_DE". A value
        // with neither character is kept whole.
        const std::string name(setting.substr(0, setting.find_first_of(".@")));
        // ICU's name for the C locale.
        return name == "C" || name == "POSIX" ? "en_US_POSIX" : name;
    }
    return "en_US_POSIX";
}

struct TDateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

// ICU writes some blanks as narrow or no-break spaces, which code page 1250 lacks or shows
// oddly in a report: they become plain blanks.
std::string PlainBlanksUtf8(const std::u16string& text) {
    std::u16string plain = text;
    for (auto& c : plain)
        if (c == u'\u202F' || c == u'\u00A0')
            c = u' ';
    // A UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair's two units need four.
    // Three bytes per unit plus a terminator therefore always fits.
    std::string utf8(plain.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length,
                reinterpret_cast<const UChar*>(plain.data()), static_cast<int32_t>(plain.size()),
                &status);
    utf8.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return utf8;
}

// One part of a moment (date or time) in the locale's style, as CP1250 text.
std::string FormatMoment(std::chrono::system_clock::time_point moment, UDateFormatStyle timeStyle,
                         UDateFormatStyle dateStyle, const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    // The first style is the time's and the second the date's. UDAT_NONE leaves that part out, so
    // each call formats one part only.
    std::unique_ptr<UDateFormat, TDateFormatCloser> format(
        udat_open(timeStyle, dateStyle, locale, nullptr, -1, nullptr, 0, &status));
    if (U_FAILURE(status))
        return {};
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
    std::u16string text(64, u'\0');
    status = U_ZERO_ERROR;
    const int32_t length = udat_format(format.get(), static_cast<UDate>(millis.count()),
                                       reinterpret_cast<UChar*>(text.data()),
                                       static_cast<int32_t>(text.size()), nullptr, &status);
    // Any ICU failure gives empty text rather than raising.
    if (U_FAILURE(status))
        return {};
    text.resize(static_cast<size_t>(length));
    return platform::Utf8ToCp1250(PlainBlanksUtf8(text));
}

} // namespace

TReportRowValues ReportValuesOf(const TInstallationRow& row) {
    TReportRowValues values;
    for (int i = 0; i < static_cast<int>(values.size()) && i < row.SubItems.Count(); ++i)
        values[static_cast<size_t>(i)] = row.SubItems.Strings(i);
    return values;
}

std::string GetMyDocumentsPath() {
    return platform::DocumentsFolder();
}

std::string ReadSaveDir() {
    std::string folder;
    // Both a key that cannot be opened and an empty stored value count as no SaveDir.
    if (platform::OpenRegistryKey(SaveDirKey))
        folder = platform::ReadRegistryString(SaveDirKey, SaveDirValue, "");
    if (folder.empty())
        folder = GetMyDocumentsPath();
    return folder;
}

void WriteSaveDir(const std::string& folder) {
    if (platform::OpenRegistryKey(SaveDirKey))
        platform::WriteRegistryString(SaveDirKey, SaveDirValue, folder);
}

std::string ExportMomentText(std::chrono::system_clock::time_point moment, const char* locale) {
    // The regional name is kept in a local string so that the pointer handed to ICU stays valid
    // through both FormatMoment calls.
    const std::string regional = locale ? std::string() : RegionalTimeLocale();
    const char* name = locale ? locale : regional.c_str();
    const std::string date = FormatMoment(moment, UDAT_NONE, UDAT_SHORT, name);
    if (IsExactlyMidnight(moment))
        return date;
    // A moment at 14:05:09 gets the short date, one blank and the time with its seconds.
    return date + " " + FormatMoment(moment, UDAT_MEDIUM, UDAT_NONE, name);
}

TReportExport::TReportExport(std::string checkerFolder, TReportExportCollaborators collaborators,
                             TClock clock)
    : FCheckerFolder(std::move(checkerFolder)), FWith(std::move(collaborators)),
      FClock(std::move(clock)) {}

std::string TReportExport::BuildReport(const std::vector<TReportRowValues>& rows) const {
    const std::string templateText = ReadTemplate(FCheckerFolder + ReportTemplateName);
    // The template is read anew on every export. Whatever reading or filling raises happens before
    // any report file is written.
    return FillReportTemplate(templateText, rows, ExportMomentText(FClock()));
}

void TReportExport::Export(const std::vector<TReportRowValues>& rows, IReportSaveDialog& dialog,
                           bool askForFile, std::string& lastReport) const {
    dialog.SetInitialDir(FWith.ReadSaveDir());
    std::string reportFile = TemporaryReportPath;
    if (askForFile) {
        // A cancel returns before lastReport is set and before SaveDir is recorded.
        if (!dialog.Execute())
            return;
        reportFile = dialog.FileName();
        // SaveDir is recorded as soon as a file is chosen, even if building or writing the report
        // fails afterwards.
        FWith.WriteSaveDir(FolderOfChosenFile(reportFile));
    }
    lastReport = reportFile;
    const std::string report = BuildReport(rows);
    if (askForFile)
        platform::ReplaceFileContent(reportFile, report);
    // The folder is created first, so the temporary copy can be written whether or not the
    // operator chose a file.
    platform::CreateDirectory(TemporaryReportFolder);
    platform::ReplaceFileContent(TemporaryReportPath, report);
    lastReport = TemporaryReportPath;
}

void TReportExport::ExportAndOpen(const std::vector<TReportRowValues>& rows,
                                  IReportSaveDialog& dialog, std::string& lastReport) const {
    Export(rows, dialog, false, lastReport);
    if (!lastReport.empty())
        FWith.Shell.Open(lastReport, "");
}

} // namespace checker
