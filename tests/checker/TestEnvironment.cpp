// Every checker test runs with the tests' own settings file. Drive C is the host's root, so host
// paths under /tmp are the Windows paths C:\tmp\..., whatever Wine prefix the machine has.
#include "tests/common/DriveSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TTestSettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FSettings = std::make_unique<veltrixtest::TDriveSettings>("C=/"); }
    void TearDown() override { FSettings.reset(); }

private:
    std::unique_ptr<veltrixtest::TDriveSettings> FSettings;
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new TTestSettingsEnvironment);

} // namespace
