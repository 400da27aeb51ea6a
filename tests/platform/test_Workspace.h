// The platform tests' workstation: drives C: and D: of a test workstation, the process's current
// directory at C:\ while a test runs, and everything put back and removed afterwards.
#pragma once

#include "tests/common/TestWorkstation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace veltrixtest {

namespace fs = std::filesystem;

class Workspace : public ::testing::Test {
protected:
    // A host path below the workstation's root, as the tests lay out what the platform layer
    // meets on the host: "c/f/x.txt" is C:\f\x.txt, "outside/x" lies on no drive.
    fs::path Host(const std::string& relative) const { return Workstation.Root() / relative; }

    const TTestWorkstation Workstation;

private:
    const TCurrentDirectory FCurrentDirectory{"C:\\"};
};

} // namespace veltrixtest
