// A settings file of the checker's tests and benchmark: drive C is the host's root, so host
// paths under /tmp are the Windows paths C:\tmp\..., whatever Wine prefix the machine has.
#pragma once

#include <string>

namespace checker::testing {

class TTestSettings {
public:
    // `extraLines` are further "name=value" lines of section Settings.
    explicit TTestSettings(const std::string& extraLines = "");
    ~TTestSettings();
    TTestSettings(const TTestSettings&) = delete;
    TTestSettings& operator=(const TTestSettings&) = delete;

private:
    std::string FFile;
    std::string FPrevious;
    bool FHadPrevious = false;
};

} // namespace checker::testing
