// Dotted version texts ("2.1.0.108") as four numbers, and the test whether an installed version
// reaches a required one.
#pragma once

#include <cstdint>
#include <string>

// Splits Text at its dots into major, minor, release and build. Missing parts give 0; parts after
// the fourth are dropped unread. All four outputs are 0 before anything can fail; a part that
// platform::StrToInt refuses (an empty part among them) raises EConvertError, and the outputs
// keep the parts converted until then.
void SplitVersion(const std::string& Text, int32_t& Major, int32_t& Minor, int32_t& Release,
                  int32_t& Build);

// True when the installed version is greater than or equal to Required, compared part by part in
// order of significance as signed numbers. A bad part of Required raises EConvertError.
bool VersionAtLeast(int32_t Major, int32_t Minor, int32_t Release, int32_t Build,
                    const std::string& Required);
