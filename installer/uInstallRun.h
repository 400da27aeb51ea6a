// The installation run: applies the packages of the package folder the installer runs from,
// through the installation's client program, then its containers and replacement files. GUI-free:
// the window, the client runs, the boxes and the shell are collaborators.
#pragma once

#include <string>
#include <vector>

namespace platform {
class IDialogs;
class IShell;
} // namespace platform

namespace installer {

// What the run needs of the window it runs in.
class IRunWindow {
public:
    virtual ~IRunWindow() = default;
    // Label1: the name of the package being applied.
    virtual void ShowPackageName(const std::string& name) = 0;
    // Shows the notes page in a modal window of its own; returns once that window has closed.
    virtual void ShowUpdateNotes(const std::string& pagePath) = 0;
    // Processes the window messages that are waiting.
    virtual void ProcessMessages() = 0;
};

// Runs the client program and waits for it to end, however long that takes.
class IClientRunner {
public:
    virtual ~IClientRunner() = default;
    // False when the program could not be started; its exit code is of no interest.
    virtual bool RunAndWait(const std::string& program, const std::vector<std::string>& args) = 0;
};

struct TRunCollaborators {
    IRunWindow& Window;
    IClientRunner& Client;
    platform::IDialogs& Dialogs;
    platform::IShell& Shell;
};

class TInstallRun {
public:
    // `programPath`: the installer's own program file (a Windows path), whose folder is the
    // package folder. `packagePassphrase` (the setting PackagePassphrase) deciphers the client
    // package's members.
    TInstallRun(std::string programPath, std::string packagePassphrase,
                TRunCollaborators collaborators);

    // The whole run. A failure stops it and is shown in a plain message box; the caller closes
    // the window afterwards in every case.
    void FormActivate();

    // One pass over the update packages of a folder (with trailing backslash), ending with the
    // notes when it applied any and with the deletion of every "*.tar" there and in "ok\".
    void ApplyTarFiles(const std::string& folder);
    // Every container of the folder: unpacked into it, its packages applied, then deleted.
    void ApplyVnpFiles(const std::string& folder);
    // Every "*.new" file of the folder takes the place of the file it replaces.
    void RenameNewFiles(const std::string& folder);
    // The data backup through the client, once per run, when the client is recent enough.
    void BackupData();
    // Replaces the client program from the package of that bare name.
    void ExtractClient(const std::string& packageName);

    bool FBackupDone = false;
    bool FNothingInstalled = false;
    std::string FClientExe;
    std::string FPackageDir;

private:
    void ApplyPackage(const std::string& folder, const std::string& name);
    void ShowNotes();
    void OfferClientStart();

    std::string FProgramPath;
    std::string FPackagePassphrase;
    TRunCollaborators FWith;
};

} // namespace installer
