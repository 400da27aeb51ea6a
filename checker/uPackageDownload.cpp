#include "checker/uPackageDownload.h"

#include "checker/Texts.h"
#include "checker/uHttpClient.h"
#include "checker/uInstallationRow.h"
#include "checker/uListingPage.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/PinnedFolder.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "support/uAdvXML.h"

#include <optional>
#include <vector>

namespace checker {

namespace {

[[noreturn]] void FailDownload(const std::string& why) {
    throw platform::Exception(std::string(texts::DownloadFailed) + why);
}

// Full paths (folder + name) of the entries matching `pattern` in the search's order; folders
// only when `withFolders`.
std::vector<std::string> EntryNames(const std::string& pattern, bool withFolders) {
    std::vector<std::string> names;
    platform::TSearchRec entry;
    for (int found = platform::FindFirst(pattern, platform::faAnyFile, entry); found == 0;
         found = platform::FindNext(entry))
        if (withFolders || (entry.Attr & platform::faDirectory) == 0)
            names.push_back(entry.Name);
    platform::FindClose(entry);
    return names;
}

bool IsKeptInPackageFolder(const std::string& name) {
    return platform::SameTextAscii(name, InstallerFileName) ||
           platform::SameTextAscii(name, ShortcutFileName);
}

// Everything but the installer, the shortcut and the subfolders goes; failures are ignored.
void CleanUpPackageFolder(const std::string& packageFolder) {
    for (const auto& name : EntryNames(packageFolder + "*", false))
        if (!IsKeptInPackageFolder(name))
            platform::DeleteFile(packageFolder + name);
}

// What a failed request records: the reason phrase of a complete response; for a response that
// did not arrive whole, or a phrase that is empty, the address that was requested, so that a
// lost package is never taken for a fetched one. An empty address records nothing.
std::string FailureText(const THttpResponse& response, const std::string& address) {
    const std::string reason = response.Complete ? response.ResultString : std::string();
    return reason.empty() ? address : reason;
}

std::string LocalPackageFolder(const std::string& checkerFolder, const std::string& dirText) {
    std::string folder = checkerFolder + dirText;
    if (!platform::EndsWith(folder, "\\"))
        folder += "\\";
    return folder;
}

} // namespace

TDownloadSource DownloadSourceOf(const TInstallationRow& row) {
    const TSubItems& items = row.SubItems;
    TDownloadSource source;
    if (items.Count() > siFolder)
        source.InstallationFolder = items.Strings(siFolder);
    if (items.Count() > siDownloadAddress) {
        source.Address = items.Strings(siDownloadAddress);
        if (TAdvXML* dir = items.Objects(siDownloadAddress))
            source.DirText = dir->GetValue();
    }
    return source;
}

std::string PackageFolderOf(const std::string& installationFolder) {
    return installationFolder + "VNP\\";
}

void DeleteTarFiles(const std::string& folder, platform::IDialogs& dialogs) {
    for (const auto& name : EntryNames(folder + "*.tar", false)) {
        platform::SetFileAttributes(folder + name, platform::faArchive);
        if (!platform::DeleteFile(folder + name)) {
            dialogs.ShowMessage(folder + texts::TarFilesNotDeleted);
            return;
        }
    }
}

// One fetch: the dialog and the HTTP client live for it, and its end always brings the default
// cursor back, releases the dialog and frees the client, in this order.
struct TPackageDownload::TFetch {
    TFetch(const TDownloadSource& source, std::unique_ptr<IDownloadDialog> dialog)
        : Source(source), PackageFolder(PackageFolderOf(source.InstallationFolder)),
          Dialog(std::move(dialog)) {}
    ~TFetch() {
        Dialog->SetBusyCursor(false);
        Dialog.reset();
    }
    void ShowFetching(const std::string& what) {
        Dialog->SetLabel(what);
        platform::ProcessMessages();
    }
    std::optional<std::string> ListingPage(std::string& failure);
    void FetchListedPackages(const std::string& page);

    const TDownloadSource& Source;
    const std::string PackageFolder;
    std::unique_ptr<IDownloadDialog> Dialog;
    THttpClient Client;
    std::string ErrorText;
};

// The listing page when its request succeeded. Otherwise none, and `failure` says what the failed
// request records. A page beyond the size limit is such a failed request: what arrived of it is
// dropped unread, and a Dir text then brings the packages from the local package folder.
std::optional<std::string> TPackageDownload::TFetch::ListingPage(std::string& failure) {
    TStringSink page(MaxListingPageSize);
    try {
        const THttpResponse response = Client.Get(Source.Address, page);
        if (RequestSucceeded(response))
            return page.Data();
        failure = FailureText(response, Source.Address);
    } catch (const EBodyTooLarge&) {
        failure =
            platform::FormatText(texts::PageTooLarge, static_cast<long long>(MaxListingPageSize),
                                 Source.Address.c_str());
    }
    return std::nullopt;
}

void TPackageDownload::TFetch::FetchListedPackages(const std::string& page) {
    for (const auto& name : PackageLinks(page)) {
        if (!ErrorText.empty())
            return;
        ShowFetching(PercentDecode(name));
        const std::string address = Source.Address + name;
        TFileBodySink package(PackageFolder + StoredPackageName(name));
        const THttpResponse response = Client.Get(address, package);
        if (RequestSucceeded(response))
            package.Commit();
        else
            ErrorText = FailureText(response, address);
    }
}

TPackageDownload::TPackageDownload(std::string checkerFolder, TDownloadCollaborators collaborators)
    : FCheckerFolder(std::move(checkerFolder)), FWith(std::move(collaborators)) {}

void TPackageDownload::PreparePackageFolder(const TDownloadSource& source,
                                            const std::string& packageFolder) const {
    platform::CreateDirectory(packageFolder);
    // Everything below deletes and writes in the folder: never somewhere a planted link leads.
    if (platform::LeadsThroughLink(packageFolder))
        throw platform::Exception(packageFolder + texts::PackageFolderLinked);
    DeleteTarFiles(packageFolder, FWith.Dialogs);
    FWith.WriteUpdateDir("Update", packageFolder, source.InstallationFolder);
    if (!platform::CopyFile(FCheckerFolder + InstallerFileName, packageFolder + InstallerFileName,
                            false))
        FailDownload(std::string(texts::FileCopyFailed) + " " + InstallerFileName);
    CleanUpPackageFolder(packageFolder);
}

void TPackageDownload::CopyLocalPackages(TFetch& fetch, const std::string& dirText) const {
    const std::string localFolder = LocalPackageFolder(FCheckerFolder, dirText);
    std::vector<std::string> names = EntryNames(localFolder + "*.vnp", true);
    if (names.empty())
        names = EntryNames(localFolder + "*.tar", true);
    if (names.empty()) {
        fetch.ErrorText = texts::NoLocalPackages + localFolder + ")";
        return;
    }
    for (const auto& name : names) {
        fetch.ShowFetching(localFolder + name);
        const std::string copy = fetch.PackageFolder + name;
        // Archive only: a read-only leftover can be overwritten, and the copy is never read-only.
        platform::SetFileAttributes(copy, platform::faArchive);
        if (!platform::CopyFile(localFolder + name, copy, false)) {
            fetch.ErrorText = texts::FileCopyFailed;
            return;
        }
        platform::SetFileAttributes(copy, platform::faArchive);
    }
}

void TPackageDownload::Download(const TDownloadSource& source) const {
    const std::string packageFolder = PackageFolderOf(source.InstallationFolder);
    PreparePackageFolder(source, packageFolder);

    TFetch fetch(source, FWith.CreateDialog());
    fetch.Client.SetStallTimeout(FStallTimeoutSeconds);
    fetch.Client.SetGiveUp(FGiveUp);
    fetch.Dialog->SetBusyCursor(true);
    fetch.Dialog->SetLabel(source.Address);
    fetch.Dialog->Show();
    platform::ProcessMessages();

    std::string pageFailure;
    if (const std::optional<std::string> page = fetch.ListingPage(pageFailure))
        fetch.FetchListedPackages(*page);
    else if (source.DirText)
        CopyLocalPackages(fetch, *source.DirText);
    else
        fetch.ErrorText = pageFailure;

    if (!fetch.ErrorText.empty())
        FailDownload(fetch.ErrorText);
    FWith.Shell.Open(packageFolder, "");
}

void TPackageDownload::StartInstaller(const std::string& installationFolder) const {
    const std::string packageFolder = PackageFolderOf(installationFolder);
    FWith.Shell.Open(packageFolder + InstallerFileName, packageFolder);
}

void RunUpdateCommand(const std::optional<TDownloadSource>& source,
                      const TPackageDownload& download,
                      const std::function<void()>& disconnectDatabase) {
    if (source && !platform::RunGuarded([&] { download.Download(*source); }))
        return;
    disconnectDatabase();
    if (!source)
        return;
    platform::ProcessMessages();
    download.StartInstaller(source->InstallationFolder);
}

} // namespace checker
