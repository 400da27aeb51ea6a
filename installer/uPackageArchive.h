// The installer's packages and containers as tar archives: opened read-only without sharing
// (EFOpenError "Cannot open file %s" with the name as given), and one that is no readable tar
// archive, or is damaged or cut short, raises EArchiveError "Sérült csomagfájl: " + its name.
#pragma once

#include "support/uTarArchive.h"

#include <string>

namespace installer {

class TPackageArchive : public TTarArchive {
public:
    explicit TPackageArchive(const std::string& fileName);
};

} // namespace installer
