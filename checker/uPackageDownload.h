// The checker's download of an update into an installation's package folder, and the start of
// the installer there: the commands "Kiválasztott frissítés letöltése" and "Kiválasztott
// frissítés végrehajtása" without their window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class IDialogs;
class IShell;
} // namespace platform

namespace checker {

struct TInstallationRow;

// The installer's program file, which the checker copies into a package folder and starts there
// (the platform's name: no ".exe" on Linux).
inline constexpr const char* InstallerFileName = "veltrixupdate";
// The operator's shortcut, which the package folder's clean-up keeps.
inline constexpr const char* ShortcutFileName = "Veltrix.lnk";

// The values of the selected row that one download works with, taken once when it starts.
struct TDownloadSource {
    std::string InstallationFolder; // sub-item 4, with a trailing backslash
    std::string Address;            // sub-item 3, the listing page's address; may be empty
    // The text of the Dir node attached to sub-item 3; none when no node is attached.
    std::optional<std::string> DirText;
};
TDownloadSource DownloadSourceOf(const TInstallationRow& row);

// The installation folder followed by "VNP\".
std::string PackageFolderOf(const std::string& installationFolder);

// The download dialog as the download uses it; it lives for one download.
class IDownloadDialog {
public:
    virtual ~IDownloadDialog() = default;
    // What is being fetched (Label2).
    virtual void SetLabel(const std::string& text) = 0;
    virtual void Show() = 0;
    // The screen cursor: the hourglass while true, the default cursor again when false.
    virtual void SetBusyCursor(bool busy) = 0;
};
using TDownloadDialogFactory = std::function<std::unique_ptr<IDownloadDialog>()>;

// WriteUpdateDir(key, value, installationFolder) of the installation settings file.
using TWriteUpdateDir = std::function<void(const std::string& key, const std::string& value,
                                           const std::string& installationFolder)>;

// What a download works through; the main window passes the program's own.
struct TDownloadCollaborators {
    TWriteUpdateDir WriteUpdateDir;
    TDownloadDialogFactory CreateDialog;
    platform::IDialogs& Dialogs;
    platform::IShell& Shell;
};

// Tfrmmain.DeleteTarFiles: deletes the folder's *.tar files (read-only ones too); on the first
// that cannot be deleted it shows the message box and deletes no further file.
void DeleteTarFiles(const std::string& folder, platform::IDialogs& dialogs);

class TPackageDownload {
public:
    // `checkerFolder` holds the installer and is the base of local package folders; it ends with
    // a backslash.
    TPackageDownload(std::string checkerFolder, TDownloadCollaborators collaborators);

    // The download (Tfrmmain.Button4Click for a selected row): prepares the package folder,
    // records it as Update, copies the installer in, fetches the packages from the listing page
    // or the local package folder, and opens a file window on the package folder. Every failure
    // raises an Exception whose message the application's error box shows. A package folder that
    // is a symbolic link, or lies behind one, is refused before anything in it is touched.
    void Download(const TDownloadSource& source) const;

    // Starts the installer in the installation's package folder, without waiting for it.
    void StartInstaller(const std::string& installationFolder) const;

    // A transfer that moves no byte for this long is given up (default 90 seconds).
    void SetStallTimeout(long seconds) { FStallTimeoutSeconds = seconds; }
    // The question whether to give the transfers up (see THttpClient::SetGiveUp): once it says
    // yes, the download ends with platform::EAbort, its unfinished file removed.
    void SetGiveUp(std::function<bool()> giveUp) { FGiveUp = std::move(giveUp); }

private:
    struct TFetch;
    void PreparePackageFolder(const TDownloadSource& source,
                              const std::string& packageFolder) const;
    void CopyLocalPackages(TFetch& fetch, const std::string& dirText) const;

    std::string FCheckerFolder;
    TDownloadCollaborators FWith;
    long FStallTimeoutSeconds = 90;
    std::function<bool()> FGiveUp;
};

// Tfrmmain.BitBtn1Click once the button is disabled: the download of the row taken at the start
// (none: no row was selected), its failure shown in the application's error box, then the
// database disconnected and the installer started in the package folder without waiting.
void RunUpdateCommand(const std::optional<TDownloadSource>& source,
                      const TPackageDownload& download,
                      const std::function<void()>& disconnectDatabase);

} // namespace checker
