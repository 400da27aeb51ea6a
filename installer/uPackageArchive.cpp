#include "installer/uPackageArchive.h"

#include "installer/Texts.h"
#include "platform/Exceptions.h"

TPackageArchive::TPackageArchive(const std::string& fileName)
    : TTarArchive(fileName,
                  [fileName] { throw EArchiveError(installer_texts::ArchiveDamaged + fileName); }) {
}
