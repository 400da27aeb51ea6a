/*
 * Drives one installation run from FormActivate. It finds the client program, clears stale
 * temporaries, then applies update packages, containers and ".new" replacement files in that
 * order. Each package goes to the client with "-u" until the client removes it. Before that comes
 * a one-time backup and, for a package that carries the client, a client replacement. A guard
 * deletes every pass's packages on the way out, and any failure ends in a single message box.
 */
#include "installer/uInstallRun.h"

#include "installer/Texts.h"
#include "installer/uClientReplace.h"
#include "installer/uContainer.h"
#include "installer/uPackageFolder.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "support/qvFileVersion.h"
#include "support/uVersionCompare.h"

namespace installer {

namespace {

// The first client version that can make a data backup.
constexpr char BackupVersion[] = "2.1.0.108";

// Deletes the packages of a pass on every path out of it: those applied have left for "ok\",
// those not yet applied after a failure are not to be applied later either.
class TPassCleanUp {
public:
    explicit TPassCleanUp(std::string folder) : FFolder(std::move(folder)) {}
    // Both patterns are cleared even when the pass threw, and a failed deletion is swallowed so it
    // never replaces the exception already in flight.
    ~TPassCleanUp() {
        // Best effort, like every deletion of the run: what refuses stays.
        try {
            DeleteMatchingFiles(FFolder + "ok\\*.tar");
            DeleteMatchingFiles(FFolder + "*.tar");
        } catch (const std::exception&) {
        }
    }
    TPassCleanUp(const TPassCleanUp&) = delete;
    TPassCleanUp& operator=(const TPassCleanUp&) = delete;

private:
    std::string FFolder;
};

} // namespace

TInstallRun::TInstallRun(std::string programPath, std::string packagePassphrase,
                         TRunCollaborators collaborators)
    : FProgramPath(std::move(programPath)), FPackagePassphrase(std::move(packagePassphrase)),
      FWith(collaborators) {}

void TInstallRun::FormActivate() {
    // Reset at the start. Any pass, container or replacement that finds a file clears it, so only
    // a run that found nothing offers to start the client.
    FNothingInstalled = true;
    FWith.Window.ShowPackageName("");
    try {
        FPackageDir = platform::ExtractFilePath(FProgramPath);
        FClientExe = ClientProgramPath(FPackageDir);
        if (!platform::FileExists(FClientExe))
            throw platform::Exception(texts::ClientMissing + FClientExe);
        RemoveStaleClientTemporaries(FClientExe);
        ApplyTarFiles(FPackageDir);
        ApplyVnpFiles(FPackageDir);
        RenameNewFiles(platform::ExtractFilePath(FClientExe));
        if (FNothingInstalled)
            OfferClientStart();
    } catch (const platform::Exception& e) {
        FWith.Dialogs.ShowMessage(e.Message());
    } catch (const std::exception& e) {
        FWith.Dialogs.ShowMessage(e.what());
    }
}

void TInstallRun::ApplyTarFiles(const std::string& folder) {
    TPassCleanUp cleanUp(folder);
    bool applied = false;
    for (const auto& name : SortedFileNames(folder + "*.tar")) {
        FNothingInstalled = false;
        applied = true;
        ApplyPackage(folder, name);
    }
    if (applied)
        ShowNotes();
}

void TInstallRun::ApplyPackage(const std::string& folder, const std::string& name) {
    // The client is replaced before the backup, so BackupData reads the version of the new client
    // program.
    if (CarriesClient(name))
        ExtractClient(name);
    BackupData();
    FWith.Window.ShowPackageName(name);
    const std::string package = folder + name;
    // The client removes a package it has applied, and one still present is run again up to the
    // allowed count. For example, a name holding "RES3" allows three runs, while "RES0" allows
    // none and fails below.
    for (int runs = UpdateRunsAllowed(name); runs > 0; --runs) {
        FWith.Window.ProcessMessages();
        if (!FWith.Client.RunAndWait(FClientExe, {"-u", package}))
            throw platform::Exception(texts::UpdateFailed);
        if (!platform::FileExists(package))
            break;
    }
    if (platform::FileExists(package))
        throw platform::Exception(texts::UpdateFailedFor + name + ")");
}

void TInstallRun::ShowNotes() {
    const std::string page = NotesPagePath(FClientExe);
    if (!platform::FileExists(page)) {
        FWith.Dialogs.ShowMessage(texts::UpdateDone);
        return;
    }
    FWith.Window.ShowUpdateNotes(page);
    // Deleted after the notes window closes, so a later pass of the same run does not show these
    // notes again.
    platform::DeleteFile(page);
}

void TInstallRun::ApplyVnpFiles(const std::string& folder) {
    for (const auto& name : SortedFileNames(folder + "*.vnp")) {
        FNothingInstalled = false;
        UnpackContainer(folder, name);
        // The packages a container brought are applied in a pass of their own, and the container
        // is deleted only when that pass succeeds.
        ApplyTarFiles(folder);
        platform::DeleteFile(folder + name);
    }
}

void TInstallRun::RenameNewFiles(const std::string& folder) {
    for (const auto& name : FindFileNames(folder + "*.new")) {
        FNothingInstalled = false;
        const std::string target = folder + ReplacementTarget(name);
        platform::DeleteFile(target);
        platform::MoveFile(folder + name, target);
    }
}

void TInstallRun::BackupData() {
    if (FBackupDone)
        return;
    int32_t major = 0, minor = 0, release = 0, build = 0;
    TqvFileVersion version;
    if (version.ReadFromFile(FClientExe))
        SplitVersion(version.FourPartVersion(), major, minor, release, build);
    if (!VersionAtLeast(major, minor, release, build, BackupVersion))
        return;
    // Set before the client runs, so no later package of the run starts another backup.
    FBackupDone = true;
    if (!FWith.Client.RunAndWait(FClientExe, {"-b"}))
        throw platform::Exception(texts::BackupFailed);
}

void TInstallRun::ExtractClient(const std::string& packageName) {
    ReplaceClientFromPackage(packageName, FClientExe, FPackagePassphrase);
}

void TInstallRun::OfferClientStart() {
    if (FWith.Dialogs.AskYesNo(texts::NothingToInstall, texts::WelcomeTitle))
        FWith.Shell.Open(FClientExe, "");
}

} // namespace installer
