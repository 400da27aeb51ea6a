// The suite's settings and the stand-in for the registry.
//
// One file for both programs: $VELTRIX_CONFIG, else $XDG_CONFIG_HOME/Veltrix/veltrix.ini
// (~/.config/Veltrix/veltrix.ini), section `Settings`. The file is UTF-8; the texts among the
// settings (user, password, passphrase, manifest address) are given to the suite in CP1250, as
// every text inside it is, and the host paths (drives, client library, launcher) as they stand.
// The file is read once and again after ReloadSettings; a write changes the file as it is then
// and leaves the rest of it alone. A file the suite writes is mode 0600, since it can hold
// passwords. Secrets are never logged or shown by this layer.
#pragma once

#include <string>

namespace platform {

// The value of a setting, or its default when the file lacks it: DatabaseUser (f831x),
// DatabasePassword (vermil), PackagePassphrase (vermil), ManifestAddress
// (http://update.veltrix.hu/veltrixcheck.xml), Drives (the Wine prefix's drives, else C=/),
// DatabaseClientLibrary (libfbclient.so.2), WindowsLauncher (wine). Unknown names give "".
// Throws ESettingsError when the file exists but cannot be read, and one naming the setting and
// the file when a text setting holds a character outside CP1250 (or malformed UTF-8).
std::string Setting(const std::string& name);
std::string DefaultSetting(const std::string& name);
// Writes one setting (a text setting given in CP1250) into the file (created with its folder
// when missing), as the file is at the time of the write: every other key stays as the file
// holds it then, whoever wrote it (see RewriteIniFile). Throws ESettingsError naming the file and
// the cause when it cannot be written, a symbolic link in the file's place included.
void WriteSetting(const std::string& name, const std::string& value);
// Forgets what was read (the settings, the drive map and the current directories), so that
// the next use reads the file named by VELTRIX_CONFIG now.
void ReloadSettings();
// Counts the calls of ReloadSettings, so that what is built from the settings (the drive map and
// the current directories) is built again on its next use.
unsigned SettingsGeneration();

// The drives of a Wine prefix (its dosdevices/x: links that lead to a folder) in the form of the
// setting `Drives`; empty when it has none.
std::string WineDriveMapSpec(const std::string& prefixHostPath);
// The default of `Drives`: the Wine prefix ($WINEPREFIX, else ~/.wine) when it has drives,
// else "C=/".
std::string DefaultDriveMapSpec();
// The host path of the settings file.
std::string SettingsFileName();

// The registry stand-in (TRegistry under HKEY_CURRENT_USER): the values of a key live in the
// section named by the key's last part (\Software\Veltrix\VeltrixCheck\Params -> `Params`) of the
// same file, kept there in UTF-8 and given to the suite in CP1250.
// A missing value reads as `def`.
std::string ReadRegistryString(const std::string& key, const std::string& name,
                               const std::string& def);
// Throws ESettingsError "Failed to set data for '%s'" (the value name) when it cannot write.
void WriteRegistryString(const std::string& key, const std::string& name, const std::string& value);
// Opens the key, creating it when missing (TRegistry.OpenKey with CanCreate); false when the
// file cannot be written.
bool OpenRegistryKey(const std::string& key);
bool RegistryKeyExists(const std::string& key);

} // namespace platform
