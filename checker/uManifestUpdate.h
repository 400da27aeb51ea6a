// The manifest's self-update: a fresh veltrixcheck.xml fetched from the address the manifest
// names, put in place of the old one only when the whole of it arrived.
#pragma once

#include <functional>
#include <string>

class TAdvXML;
namespace platform {
class IDialogs;
}

namespace checker {

// The address the manifest names for its fresh copy: the value of the root's VeltrixCheckXml
// child (name in any letter case), used unchanged; without one (or without a document),
// `settingAddress` (the setting ManifestAddress).
std::string ManifestUpdateAddress(TAdvXML* manifestRoot, const std::string& settingAddress);

// Fetches the manifest into checkerFolder + "veltrixcheck.xml" (the folder with its trailing
// backslash) from ManifestUpdateAddress(manifestRoot, settingAddress). On success the new file
// replaces the old one and "A frissítés sikerült, kilépés" is shown: the caller then ends the
// program (true). Otherwise "A frissítés nem sikerült." is shown and the old file stays whole
// (false); both messages go to `dialogs`. A target that cannot be written raises EFCreateError
// "Cannot create file %s" and shows neither message. A transfer given up because `giveUp` said
// yes (see THttpClient::SetGiveUp) raises platform::EAbort, its unfinished copy removed, and shows
// neither message either.
bool UpdateManifest(TAdvXML* manifestRoot, const std::string& checkerFolder,
                    const std::string& settingAddress, platform::IDialogs& dialogs,
                    const std::function<bool()>& giveUp = {});

} // namespace checker
