/*
 * Refreshes the manifest file. ManifestUpdateAddress takes the address from the loaded manifest,
 * or else from the setting. FetchManifest writes the response into a sink that replaces the file
 * only on Commit, and UpdateManifest shows the outcome.
 */
#include "checker/uManifestUpdate.h"

#include "checker/Texts.h"
#include "checker/uHttpClient.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "support/uAdvXML.h"

namespace checker {

namespace {

constexpr const char* AddressElement = "VeltrixCheckXml";
constexpr const char* ManifestFileName = "veltrixcheck.xml";

// Fetches the manifest into its file, which changes only when the whole response came; the
// unfinished copy is gone when this returns or raises, before any box is shown.
bool FetchManifest(const std::string& address, const std::string& file,
                   const std::function<bool()>& giveUp) {
    THttpClient client;
    client.SetGiveUp(giveUp);
    TFileBodySink manifest(file);
    // Commit is reached only for a request that succeeded; a failed one returns with the sink
    // uncommitted, so the old manifest file stays in place.
    if (!RequestSucceeded(client.Get(address, manifest)))
        return false;
    manifest.Commit();
    return true;
}

} // namespace

std::string ManifestUpdateAddress(TAdvXML* manifestRoot,
                                  const TManifestAddressSetting& settingAddress) {
    // HasTag is asked first, so a manifest without the element falls back to the setting instead
    // of looking up a missing child.
    if (manifestRoot != nullptr && manifestRoot->HasTag(AddressElement))
        return manifestRoot->TagByName(AddressElement)->GetValue();
    return settingAddress();
}

bool UpdateManifest(TAdvXML* manifestRoot, const std::string& checkerFolder,
                    const TManifestAddressSetting& settingAddress, platform::IDialogs& dialogs,
                    const std::function<bool()>& giveUp) {
    const std::string address = ManifestUpdateAddress(manifestRoot, settingAddress);
    if (!FetchManifest(address,
                       platform::IncludeTrailingPathDelimiter(checkerFolder) + ManifestFileName,
                       giveUp)) {
        dialogs.ShowMessage(texts::ManifestUpdateFailed);
        return false;
    }
    dialogs.ShowMessage(texts::ManifestUpdated);
    return true;
}

} // namespace checker
