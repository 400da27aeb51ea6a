#include "checker/uInstallationSearch.h"

#include "checker/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/HostNames.h"
#include "platform/IniFiles.h"
#include "platform/Text.h"
#include "support/qvFileVersion.h"

namespace checker {
namespace {

// Folders and files alike, but nothing hidden, system or volume label.
constexpr unsigned ListedEntries =
    platform::faAnyFile & ~(platform::faHidden | platform::faSysFile | platform::faVolumeID);

// One folder's listing, read whole at once: the installation test answers from it, and the
// folder's search handle is closed before the walk goes down into its subfolders.
class TFolderListing {
public:
    struct TEntry {
        std::string Name;
        bool Subfolder;
    };

    explicit TFolderListing(const std::string& pattern) {
        platform::TSearchRec rec;
        FFound = platform::FindFirst(pattern, ListedEntries, rec) == 0;
        for (bool more = FFound; more; more = platform::FindNext(rec) == 0)
            FEntries.push_back({rec.Name, (rec.Attr & platform::faDirectory) != 0});
        platform::FindClose(rec);
    }

    bool Found() const { return FFound; }
    const std::vector<TEntry>& Entries() const { return FEntries; }
    // Whether an entry that is no folder carries the name, in any letter case.
    bool HoldsNonFolder(const std::string& name) const {
        for (const TEntry& entry : FEntries)
            if (!entry.Subfolder && platform::SameFileName(entry.Name, name))
                return true;
        return false;
    }

private:
    std::vector<TEntry> FEntries;
    bool FFound = false;
};

bool IsSubfolder(const TFolderListing::TEntry& entry) {
    return entry.Subfolder && entry.Name != "." && entry.Name != "..";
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
                                         ISearchDialog& dialog, platform::TMessagePacer pacer)
    : FList(list), FInspector(inspector), FDialog(dialog), FPacer(std::move(pacer)) {}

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
    const TFolderListing listing(Path + texts::AllEntriesMask);
    // A folder whose listing lacks either file is no installation; the file test only confirms
    // what the listing shows (and stands in for a listing that could not be read).
    if (!listing.Found() || (listing.HoldsNonFolder(texts::ServerSettingsFile) &&
                             listing.HoldsNonFolder(texts::RegistrationArchive)))
        TestInstallation(Path);
    for (const TFolderListing::TEntry& entry : listing.Entries()) {
        if (IsSubfolder(entry)) {
            FDialog.SetLabel(Path + entry.Name);
            ScanFolder(Path + entry.Name + "\\");
        }
        FPacer.ProcessMessages();
        if (FDialog.Cancelled())
            return;
    }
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
