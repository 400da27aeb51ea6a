// The installer's own texts, in code page 1250, compared byte for byte by the tests.
#pragma once

namespace installer::texts {

// Main window.
inline constexpr char MainCaption[] = "Veltrix update";

// The run's failures.
inline constexpr char ClientMissing[] = "Veltrixcli.exe nincs meg. "; // + client program path
inline constexpr char UpdateFailed[] = "Friss\xEDt\xE9si hiba.";
inline constexpr char UpdateFailedFor[] = "Friss\xEDt\xE9si hiba. ("; // + package name + ")"
inline constexpr char BackupFailed[] = "Nem siker\xFClt az adatment\xE9s.";
// A package or container that is no readable tar archive: + file name.
inline constexpr char ArchiveDamaged[] = "S\xE9r\xFClt csomagf\xE1jl: ";
// A container member whose stored name would lead out of the package folder:
// + member name + " (" + container name + ")".
inline constexpr char MemberOutsideFolder[] = "\xC9rv\xE9nytelen f\xE1jln\xE9v a csomagban: ";
// A container member whose path in the package folder passes through a symbolic link:
// + member name + " (" + container name + ")".
inline constexpr char MemberThroughLink[] =
    "Hivatkoz\xE1son \xE1t vezet\xF5 f\xE1jln\xE9v a csomagban: ";
// A member larger than the room left on its drive: + member name + " (" + package name + ")".
inline constexpr char MemberTooLarge[] = "Nincs el\xE9g hely a lemezen: ";

// The end of a pass and of the run.
inline constexpr char UpdateDone[] = "Friss\xEDt\xE9s k\xE9sz.";
inline constexpr char NothingToInstall[] =
    "Nincs telep\xEDtend\xF5 friss\xEDt\xE9s. Az Veltrix programot, szeretn\xE9 futtatni?";
inline constexpr char WelcomeTitle[] = "\xDC"
                                       "dv\xF6zl\xF6m";

// Update notes window.
inline constexpr char NotesCaption[] = "Friss\xEDt\xE9s k\xE9sz.";
inline constexpr char NotesOk[] = "Ok";

} // namespace installer::texts
