// The texts of the checker's commands (package download, installer start, report export,
// manifest self-update), in code page 1250 bytes, compared byte for byte by the tests.
#pragma once

namespace checker::texts {

// ---- Package download -------------------------------------------------------------------------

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

// ---- Download dialog --------------------------------------------------------------------------

inline constexpr const char* DownloadDialogCaption = "Let\xF6lt\xE9s - k\xE9rem v\xE1rjon";
inline constexpr const char* DownloadDialogLabel = "Let\xF6lt\xE9s alatt:";

// ---- Manifest self-update ---------------------------------------------------------------------

inline constexpr const char* ManifestUpdated = "A friss\xEDt\xE9s siker\xFClt, kil\xE9p\xE9s";
inline constexpr const char* ManifestUpdateFailed = "A friss\xEDt\xE9s nem siker\xFClt.";

} // namespace checker::texts
