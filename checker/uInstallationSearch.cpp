#include "checker/uInstallationSearch.h"

#include "checker/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"
#include "support/qvFileVersion.h"

namespace checker {
namespace {

// Folders and files alike, but nothing hidden, system or volume label.
constexpr unsigned ListedEntries =
    platform::faAnyFile & ~(platform::faHidden | platform::faSysFile | platform::faVolumeID);

// One folder listing, closed on every way out.
class TFolderListing {
public:
    explicit TFolderListing(const std::string& pattern)
        : FFound(platform::FindFirst(pattern, ListedEntries, FEntry) == 0) {}
    ~TFolderListing() { platform::FindClose(FEntry); }
    TFolderListing(const TFolderListing&) = delete;
    TFolderListing& operator=(const TFolderListing&) = delete;

    bool Found() const { return FFound; }
    const platform::TSearchRec& Entry() const { return FEntry; }
    bool Next() { return platform::FindNext(FEntry) == 0; }

private:
    platform::TSearchRec FEntry;
    bool FFound;
};

bool IsSubfolder(const platform::TSearchRec& entry) {
    return (entry.Attr & platform::faDirectory) != 0 && entry.Name != "." && entry.Name != "..";
}

// Hands the row back to the list however the search leaves it.
class TRowInProgress {
public:
    TRowInProgress(IInstallationList& list) : FList(list), FRow(list.AddRow()) {}
    ~TRowInProgress() { FList.RowDone(FRow); }
    TRowInProgress(const TRowInProgress&) = delete;
    TRowInProgress& operator=(const TRowInProgress&) = delete;
    TSubItems& SubItems() { return FRow.SubItems; }

private:
    IInstallationList& FList;
    TInstallationRow& FRow;
};

} // namespace

std::string IInstallationInspector::ClientVersionText(const std::string& clientProgram) {
    TqvFileVersion version;
    if (!version.ReadFromFile(clientProgram))
        return texts::UnknownClientVersion;
    return version.FourPartVersion();
}

std::string IInstallationInspector::DatabaseName(const std::string& serverSettings) {
    const platform::TIniFile ini(serverSettings);
    return ini.ReadString(texts::ServerSettingsSection, texts::ServerSettingsDatabaseKey, "");
}

TInstallationSearch::TInstallationSearch(IInstallationList& list, IInstallationInspector& inspector,
                                         ISearchDialog& dialog)
    : FList(list), FInspector(inspector), FDialog(dialog) {}

bool TInstallationSearch::IsSearchedDrive(const std::string& root) {
    return platform::LowerCaseAscii(root) > std::string("b:\\");
}

void TInstallationSearch::DriveWalk(const std::vector<std::string>& driveRoots) {
    FDialog.SetLabel("");
    FDialog.ShowModeless();
    for (const std::string& root : driveRoots) {
        if (root.empty())
            return;
        try {
            if (IsSearchedDrive(root))
                ScanFolder(root);
        } catch (...) {
            // The rest of that drive stays unsearched; the rows found so far stay listed.
            continue;
        }
        if (FDialog.Cancelled())
            return;
    }
}

void TInstallationSearch::ScanFolder(const std::string& Path) {
    TFolderListing listing(Path + texts::AllEntriesMask);
    TestInstallation(Path);
    if (!listing.Found())
        return;
    do {
        const platform::TSearchRec& entry = listing.Entry();
        if (IsSubfolder(entry)) {
            FDialog.SetLabel(Path + entry.Name);
            ScanFolder(Path + entry.Name + "\\");
        }
        platform::ProcessMessages();
        if (FDialog.Cancelled())
            return;
    } while (listing.Next());
}

void TInstallationSearch::TestInstallation(const std::string& Path) {
    if (!platform::FileExists(Path + texts::ServerSettingsFile) ||
        !platform::FileExists(Path + texts::RegistrationArchive))
        return;
    TRowInProgress row(FList);
    BuildRow(Path, row.SubItems());
    if (platform::FileExists(Path + texts::RegistrationArchive))
        FInspector.ReadRegistration(Path + texts::RegistrationArchive, row.SubItems());
}

void TInstallationSearch::BuildRow(const std::string& Path, TSubItems& subItems) {
    subItems.Add(FInspector.ClientVersionText(Path + texts::ClientProgram));
    try {
        const std::string clientVersion = subItems.Strings(siClientVersion);
        const std::string databaseName = FInspector.DatabaseName(Path + texts::ServerSettingsFile);
        FInspector.CheckInstallation(databaseName, clientVersion, subItems);
    } catch (...) {
        // An installation whose version or database name cannot be had keeps empty manifest
        // columns.
    }
    // The evaluation appends its three sub-items before anything in it can fail; should the
    // database name already fail, the empty manifest columns are added here, so the folder
    // always lands in its own column.
    while (subItems.Count() < siFolder)
        subItems.Add("");
    subItems.Add(Path);
    while (subItems.Count() < SubItemCount)
        subItems.Add("");
}

} // namespace checker
