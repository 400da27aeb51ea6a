/*
 * Binds the tar reader to the installer's failure text, so a damaged archive raises EArchiveError
 * naming that file.
 */
#include "installer/uPackageArchive.h"

#include "installer/Texts.h"
#include "platform/Exceptions.h"

namespace installer {

TPackageArchive::TPackageArchive(const std::string& fileName)
    : TTarArchive(fileName,
                  [fileName] { throw platform::EArchiveError(texts::ArchiveDamaged + fileName); }) {
}

} // namespace installer
