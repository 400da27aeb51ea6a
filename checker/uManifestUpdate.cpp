#include "checker/uManifestUpdate.h"

#include "checker/Texts.h"
#include "checker/uHttpClient.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "support/uAdvXML.h"

namespace {

constexpr const char* AddressElement = "VeltrixCheckXml";
constexpr const char* ManifestFileName = "veltrixcheck.xml";

} // namespace

std::string ManifestUpdateAddress(TAdvXML* manifestRoot) {
    if (manifestRoot != nullptr && manifestRoot->HasTag(AddressElement))
        return manifestRoot->TagByName(AddressElement)->GetValue();
    return platform::Setting("ManifestAddress");
}

bool UpdateManifest(TAdvXML* manifestRoot, const std::string& checkerFolder) {
    const std::string address = ManifestUpdateAddress(manifestRoot);
    THttpClient client;
    TFileBodySink manifest(platform::IncludeTrailingPathDelimiter(checkerFolder) +
                           ManifestFileName);
    if (!RequestSucceeded(client.Get(address, manifest))) {
        platform::Dialogs().ShowMessage(checker::texts::ManifestUpdateFailed);
        return false;
    }
    manifest.Commit();
    platform::Dialogs().ShowMessage(checker::texts::ManifestUpdated);
    return true;
}
