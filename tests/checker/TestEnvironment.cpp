// Every checker test runs with the tests' own settings file (see TestSettings.h).
#include "TestSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TTestSettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FSettings = std::make_unique<checker::testing::TTestSettings>(); }
    void TearDown() override { FSettings.reset(); }

private:
    std::unique_ptr<checker::testing::TTestSettings> FSettings;
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new TTestSettingsEnvironment);

} // namespace
