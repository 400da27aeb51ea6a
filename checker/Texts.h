// The checker's own texts, in code page 1250 bytes. Every literal text the checker writes into a
// row, shows or raises is kept here, so tests compare them byte for byte.
#pragma once

namespace checker::texts {

// ---- Manifest evaluation ----------------------------------------------------------------------

// Prefix of the configuration-version column for a manifest entry that could not be tested.
inline constexpr const char* EntryErrorPrefix = "HIBA!! - ";
// Message column of an unsatisfied entry that has no message of its own.
inline constexpr const char* NoMessage = "-";
// The look-up of one id in the installation database.
inline constexpr const char* LinkQuery = "SELECT LINKID FROM LINK WHERE LINKID=:LINKID";
inline constexpr const char* LinkParameter = "LINKID";

// ---- Registration record ---------------------------------------------------------------------

// The platform's read error, for an archive that cannot be read to the record's end.
inline constexpr const char* StreamReadError = "Stream read error";
// A record member, or its content, beyond the size limit: the archive, the limit in bytes.
inline constexpr const char* RecordTooLarge =
    "The registration record in %s is larger than %lld bytes";

// ---- Database client (never shown; the evaluation turns them into an entry error) ------------

inline constexpr const char* DatabaseNameMissing = "Database name is missing";
inline constexpr const char* ClientLibraryMissing =
    "Cannot load the database client library %s: %s";
inline constexpr const char* ClientEntryMissing = "The database client library %s lacks %s";
inline constexpr const char* DatabaseClosed = "Database not connected";
inline constexpr const char* TransactionInactive = "Transaction is not active";
inline constexpr const char* ParameterMissing = "Parameter %s not found";
inline constexpr const char* ParameterCount =
    "The statement takes %d parameters, its text names %d";
inline constexpr const char* UnknownParameter = "Unknown connection parameter %s";
inline constexpr const char* ParameterTooLong = "Connection parameter %s is too long";
inline constexpr const char* DatabaseFailed = "Database error";

// ---- Main window, search and progress dialog -------------------------------------------------

inline constexpr const char* MainWindowCaption = "Veltrix update";
// Shown at the first activation, before the first check.
inline constexpr const char* CloseProgramsWarning =
    "Az \"OK\" gomb lenyom\xE1sa el\xF5tt minden Veltrix programb\xF3l l\xE9pjen ki!";

// The list's column captions, one per sub-item (the item caption's column has none).
inline constexpr const char* ColumnClientVersion = "Exe verzi\xF3";
inline constexpr const char* ColumnConfigVersion = "Konfig verzi\xF3";
inline constexpr const char* ColumnMessage = "\xDCzenet";
inline constexpr const char* ColumnUrl = "Url";
inline constexpr const char* ColumnFolder = "\xDAtvonal";
inline constexpr const char* ColumnSerialNo = "SerialNo";
inline constexpr const char* ColumnCompany = "Felhaszn\xE1l\xF3";
inline constexpr const char* ColumnCompanyAddress = "C\xEDm";
inline constexpr const char* ColumnFile = "file";

// The buttons of the button bar.
inline constexpr const char* ExecuteUpdateCaption =
    "Kiv\xE1lasztott friss\xEDt\xE9s v\xE9grehajt\xE1sa";
inline constexpr const char* DownloadUpdateCaption =
    "Kiv\xE1lasztott friss\xEDt\xE9s let\xF6lt\xE9se";
inline constexpr const char* SelfUpdateCaption = "Veltrix update friss\xEDt\xE9s";
inline constexpr const char* RecheckCaption = "Verzi\xF3 ellen\xF5rz\xE9s \xFAjra";
inline constexpr const char* DetailedReportCaption = "Eredm\xE9ny r\xE9szletesen";
inline constexpr const char* ExportReportCaption = "Eredm\xE9ny export";

// Files beside the checker, and the manifest's notes element.
inline constexpr const char* ManifestFile = "veltrixcheck.xml";
inline constexpr const char* NotesPageFile = "veltrixcheck.htm";
inline constexpr const char* NotesElement = "Msg";
// The export's temporary report, deleted when the window goes.
inline constexpr const char* TemporaryReportFile = "C:\\temp\\vchk.html";
// The save dialog's first file name.
inline constexpr const char* ReportFileName = "VeltrixChkVer.html";
inline constexpr const char* DatabaseCharacterSet = "WIN1250";

// The search dialog.
inline constexpr const char* SearchDialogCaption = "Telep\xEDtett veltrix keres\xE9s";
inline constexpr const char* SearchCancelCaption = "Megszak\xEDt\xE1s";

// What makes a folder an installation, and what the search reads there.
inline constexpr const char* ServerSettingsFile = "veltrixsrv.ini";
inline constexpr const char* RegistrationArchive = "xml.tar";
inline constexpr const char* ClientProgram = "veltrixcli.exe";
inline constexpr const char* ServerSettingsSection = "SYSTEM";
inline constexpr const char* ServerSettingsDatabaseKey = "SERVERNAME";
inline constexpr const char* AllEntriesMask = "*.*";
// The client version column of an installation whose client version cannot be read.
inline constexpr const char* UnknownClientVersion = "?";

// ---- Package download -------------------------------------------------------------------------

// A listing page beyond the size limit (after DownloadFailed): the limit in bytes, the address.
inline constexpr const char* PageTooLarge = "T\xFAl nagy lap (t\xF6"
                                            "bb mint %lld b\xE1jt): %s";
// Every failed download: this text, then what went wrong.
inline constexpr const char* DownloadFailed =
    "Hiba a let\xF6lt\xE9s k\xF6zben, k\xE9rem ism\xE1telje meg a let\xF6lt\xE9st. ";
inline constexpr const char* FileCopyFailed = "File m\xE1sol\xE1si hiba";
// "Frissítés nincs meg. (", the local package folder, ")".
inline constexpr const char* NoLocalPackages = "Friss\xEDt\xE9s nincs meg. (";
// The package folder, then this text.
inline constexpr const char* TarFilesNotDeleted =
    " mappa tartalm\xE1t nem tudtam t\xF6r\xF6lni! K\xE9rem t\xF6r\xF6lje, majd ind\xEDtsa "
    "\xFAjra a friss\xEDt\xE9st!";
// The package folder, then this text: the folder, or a folder on its way, is a symbolic link,
// which would lead the download's deletions and writes elsewhere.
inline constexpr const char* PackageFolderLinked =
    " mappa hely\xE9n vagy \xFAtvonal\xE1n szimbolikus link \xE1ll, ez\xE9rt nem \xEDrok bele. "
    "K\xE9rem sz\xFCntesse meg, majd ind\xEDtsa \xFAjra a friss\xEDt\xE9st!";

// ---- Download dialog --------------------------------------------------------------------------

inline constexpr const char* DownloadDialogCaption = "Let\xF6lt\xE9s - k\xE9rem v\xE1rjon";
inline constexpr const char* DownloadDialogLabel = "Let\xF6lt\xE9s alatt:";

// ---- Manifest self-update ---------------------------------------------------------------------

inline constexpr const char* ManifestUpdated = "A friss\xEDt\xE9s siker\xFClt, kil\xE9p\xE9s";
inline constexpr const char* ManifestUpdateFailed = "A friss\xEDt\xE9s nem siker\xFClt.";

} // namespace checker::texts
