// The checker's texts as the operator reads them, written out here byte for byte in code page
// 1250 rather than taken from the program's own header: a wrong letter there fails a test.
#pragma once

namespace veltrixtest::checkertexts {

inline constexpr char CloseProgramsWarning[] =
    "Az \"OK\" gomb lenyom\xE1sa el\xF5tt minden Veltrix programb\xF3l l\xE9pjen ki!";
inline constexpr char DownloadDialogCaption[] = "Let\xF6lt\xE9s - k\xE9rem v\xE1rjon";
inline constexpr char DownloadDialogLabel[] = "Let\xF6lt\xE9s alatt:";
// Then what went wrong.
inline constexpr char DownloadFailed[] =
    "Hiba a let\xF6lt\xE9s k\xF6zben, k\xE9rem ism\xE1telje meg a let\xF6lt\xE9st. ";
// After the package folder.
inline constexpr char TarFilesNotDeleted[] =
    " mappa tartalm\xE1t nem tudtam t\xF6r\xF6lni! K\xE9rem t\xF6r\xF6lje, majd ind\xEDtsa "
    "\xFAjra a friss\xEDt\xE9st!";
// After the package folder.
inline constexpr char PackageFolderLinked[] =
    " mappa hely\xE9n vagy \xFAtvonal\xE1n szimbolikus link \xE1ll, ez\xE9rt nem \xEDrok bele. "
    "K\xE9rem sz\xFCntesse meg, majd ind\xEDtsa \xFAjra a friss\xEDt\xE9st!";
inline constexpr char ManifestUpdated[] = "A friss\xEDt\xE9s siker\xFClt, kil\xE9p\xE9s";
inline constexpr char ManifestUpdateFailed[] = "A friss\xEDt\xE9s nem siker\xFClt.";

} // namespace veltrixtest::checkertexts
