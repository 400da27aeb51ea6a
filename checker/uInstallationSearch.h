// The installation search: every drive whose root sorts after "b:\" is walked folder by folder,
// depth first and in pre-order, and every folder that holds both veltrixsrv.ini and xml.tar as
// files becomes one installation row. After every entry of a folder listing the window gets its
// waiting messages, paced to about the screen's refresh rate (see TMessagePacer), so the window
// stays responsive and paints and the progress dialog's cancel takes effect within milliseconds,
// without a repaint of the dialog for every folder.
// Nothing here knows the window: the list, the per-installation readers and the progress dialog
// come in through the interfaces below.
#pragma once

#include "checker/uInstallationRow.h"
#include "platform/Dialogs.h"

#include <string>
#include <vector>

namespace checker {

// The progress dialog of one search.
class ISearchDialog {
public:
    virtual ~ISearchDialog() = default;
    // Shows the folder being entered (the search empties it before it starts).
    virtual void SetLabel(const std::string& text) = 0;
    virtual void ShowModeless() = 0;
    // Set by the dialog's cancel button; stays set for the rest of the search.
    virtual bool Cancelled() const = 0;
};

// The list that receives the rows.
class IInstallationList {
public:
    virtual ~IInstallationList() = default;
    // Appends a row with an empty caption and no sub-items at the end of the list.
    virtual TInstallationRow& AddRow() = 0;
    // The search has finished with the row: it is complete, or an error of the registration
    // reader left it with empty registration columns. Called on every way out.
    virtual void RowDone(TInstallationRow& row) = 0;
};

// What the search learns about one installation folder.
class IInstallationInspector {
public:
    virtual ~IInstallationInspector() = default;
    // The client program's four-part version text ("2.1.0.108"), or "?" when it cannot be read.
    virtual std::string ClientVersionText(const std::string& clientProgram);
    // Key SERVERNAME of section SYSTEM of the server settings file; empty when missing.
    virtual std::string DatabaseName(const std::string& serverSettings);
    // The manifest evaluation: appends sub-items 1 to 3 to a row that holds sub-item 0.
    virtual void CheckInstallation(const std::string& DatabaseName,
                                   const std::string& ClientVersion, TSubItems& SubItems) = 0;
    // The registration record: fills sub-items 5 to 7 of a row that holds all nine.
    virtual void ReadRegistration(const std::string& ArchivePath, TSubItems& SubItems) = 0;
};

class TInstallationSearch {
public:
    TInstallationSearch(IInstallationList& list, IInstallationInspector& inspector,
                        ISearchDialog& dialog,
                        platform::TMessagePacer pacer = platform::TMessagePacer());

    // Empties the dialog's label, shows the dialog and searches the drive roots in the order
    // given, up to the first empty one. An error that leaves a drive's search ends that drive
    // only; a cancel ends the walk after the drive whose search returned. Raises nothing.
    void DriveWalk(const std::vector<std::string>& driveRoots);

    // Searches the folder Path (ending with a backslash) and its subfolders. Returns when done or
    // cancelled; an error of the registration reader passes to the caller, and every folder
    // level on the way closes its listing.
    void ScanFolder(const std::string& Path);

    // True for a root whose lower-cased text sorts after "b:\" by character codes: drives A: and
    // B: are skipped, every other drive is searched whatever its kind.
    static bool IsSearchedDrive(const std::string& root);

private:
    void TestInstallation(const std::string& Path);
    void BuildRow(const std::string& Path, TSubItems& subItems);

    IInstallationList& FList;
    IInstallationInspector& FInspector;
    ISearchDialog& FDialog;
    platform::TMessagePacer FPacer;
};

} // namespace checker
