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

} // namespace

std::string ManifestUpdateAddress(TAdvXML* manifestRoot, const std::string& settingAddress) {
    if (manifestRoot != nullptr && manifestRoot->HasTag(AddressElement))
        return manifestRoot->TagByName(AddressElement)->GetValue();
    return settingAddress;
}

bool UpdateManifest(TAdvXML* manifestRoot, const std::string& checkerFolder,
                    const std::string& settingAddress, platform::IDialogs& dialogs) {
    const std::string address = ManifestUpdateAddress(manifestRoot, settingAddress);
    THttpClient client;
    TFileBodySink manifest(platform::IncludeTrailingPathDelimiter(checkerFolder) +
                           ManifestFileName);
    if (!RequestSucceeded(client.Get(address, manifest))) {
        dialogs.ShowMessage(texts::ManifestUpdateFailed);
        return false;
    }
    manifest.Commit();
    dialogs.ShowMessage(texts::ManifestUpdated);
    return true;
}

} // namespace checker
