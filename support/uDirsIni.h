// The installation settings file dirs.ini, found through the installation's metadata file: its
// element SajatKonyvtarKiindulasiPontja names a base folder, and the file is dirs.ini in that
// folder's subfolder params. The checker records the prepared package folder there (key Update),
// the installer clears key Backup; neither reads them back.
#pragma once

#include <string>

// Writes Value under Key in section DIRS of the installation's dirs.ini, creating the params
// folder chain and the file when missing and keeping every other key and section.
// InstallationFolder ends with a backslash. Raises, after freeing what it made:
// - EFOpenError "Cannot open file %s" when VeltrixMetaData.xml cannot be opened (nothing made);
// - the node tree's missing-element Exception when the root has no SajatKonyvtarKiindulasiPontja
//   child (nothing made);
// - EIniFileException "Unable to write to %s" when dirs.ini cannot be written (the folder levels
//   made before the failure stay).
void WriteUpdateDir(const std::string& Key, const std::string& Value,
                    const std::string& InstallationFolder);

// The params folder for the metadata's base folder text: the base, a backslash unless it ends
// with one, and "params\". A base that names no drive is taken inside the installation folder,
// where the metadata file that names it lies: a relative base below it, an empty base as the
// installation folder itself, and a base from the root ("\data") on the installation's drive.
std::string ParamsFolder(const std::string& baseFolder, const std::string& installationFolder);
