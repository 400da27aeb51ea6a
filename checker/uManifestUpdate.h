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

// The setting ManifestAddress. It is asked for only when the manifest names no address, so a
// setting that cannot be read (a character outside code page 1250) fails only the refresh that
// needs it.
using TManifestAddressSetting = std::function<std::string()>;

// The address the manifest names for its fresh copy: the value of the root's VeltrixCheckXml
// child (name in any letter case), used unchanged; without one (or without a document),
// `settingAddress()`, whose error then passes on.
std::string ManifestUpdateAddress(TAdvXML* manifestRoot,
                                  const TManifestAddressSetting& settingAddress);

// Fetches the manifest into checkerFolder + "veltrixcheck.xml" (the folder with its trailing
// backslash) from ManifestUpdateAddress(manifestRoot, settingAddress). On success the new file
// replaces the old one and "A frissítés sikerült, kilépés" is shown: the caller then ends the
// program (true). Otherwise "A frissítés nem sikerült." is shown and the old file stays whole
// (false); both messages go to `dialogs`. A target that cannot be written raises EFCreateError
// "Cannot create file %s" and shows neither message; an error of the setting passes on before
// any request, and shows neither message either. A transfer given up because `giveUp` said yes
// (see THttpClient::SetGiveUp) raises platform::EAbort, its unfinished copy removed, and shows
// neither message either.
bool UpdateManifest(TAdvXML* manifestRoot, const std::string& checkerFolder,
                    const TManifestAddressSetting& settingAddress, platform::IDialogs& dialogs,
                    const std::function<bool()>& giveUp = {});

} // namespace checker
