/*
 * Turns dotted version text into four numbers and tests an installed version against a required
 * one. VersionAtLeast splits the requirement with SplitVersion, then compares the parts from major
 * to build.
 */
#include "support/uVersionCompare.h"

#include "platform/Convert.h"

#include <array>

void SplitVersion(const std::string& Text, int32_t& Major, int32_t& Minor, int32_t& Release,
                  int32_t& Build) {
    Major = Minor = Release = Build = 0;
    const std::array<int32_t*, 4> outputs = {&Major, &Minor, &Release, &Build};
    // The appended dot closes the last part, so an empty text is one empty part.
    const std::string work = Text + ".";
    size_t partStart = 0;
    for (size_t index = 0; index < outputs.size(); ++index) {
        const size_t dot = work.find('.', partStart);
        // Example: "2.1" becomes "2.1.", so parts 2 and 1 are read and the third search finds no
        // dot, leaving Release and Build at 0.
        if (dot == std::string::npos)
            return;
        *outputs[index] = platform::StrToInt(work.substr(partStart, dot - partStart));
        partStart = dot + 1;
    }
}

bool VersionAtLeast(int32_t Major, int32_t Minor, int32_t Release, int32_t Build,
                    const std::string& Required) {
    std::array<int32_t, 4> required{};
    SplitVersion(Required, required[0], required[1], required[2], required[3]);
    const std::array<int32_t, 4> installed = {Major, Minor, Release, Build};
    for (size_t i = 0; i < installed.size(); ++i)
        if (installed[i] != required[i])
            return installed[i] > required[i];
    return true;
}
