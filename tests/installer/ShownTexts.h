// The installer's texts as the operator reads them, written out here byte for byte in code page
// 1250 rather than taken from the program's own header: a wrong letter there fails a test.
#pragma once

namespace veltrixtest::installer_shown {

inline constexpr char UpdateDone[] = "Friss\xEDt\xE9s k\xE9sz.";
inline constexpr char NotesCaption[] = "Friss\xEDt\xE9s k\xE9sz.";
inline constexpr char UpdateFailed[] = "Friss\xEDt\xE9si hiba.";
// Then the package name and ")".
inline constexpr char UpdateFailedFor[] = "Friss\xEDt\xE9si hiba. (";
inline constexpr char BackupFailed[] = "Nem siker\xFClt az adatment\xE9s.";
// Then the package or container file.
inline constexpr char ArchiveDamaged[] = "S\xE9r\xFClt csomagf\xE1jl: ";
// Then the member name, " (", the container name and ")".
inline constexpr char MemberOutsideFolder[] = "\xC9rv\xE9nytelen f\xE1jln\xE9v a csomagban: ";
inline constexpr char NothingToInstall[] = "Nincs telep\xEDtend\xF5 friss\xEDt\xE9s. "
                                           "Az Veltrix programot, szeretn\xE9 futtatni?";
// Then the member name, " (", the container name and ")".
inline constexpr char MemberThroughLink[] =
    "Hivatkoz\xE1son \xE1t vezet\xF5 f\xE1jln\xE9v a csomagban: ";
// Then the member name, " (", the package name and ")".
inline constexpr char MemberTooLarge[] = "Nincs el\xE9g hely a lemezen: ";
// "Üdvözlöm": the escape ends before the "d", which would extend it.
inline constexpr char WelcomeTitle[] = "\xDC"
                                       "dv\xF6zl\xF6m";

} // namespace veltrixtest::installer_shown
