// Bridge for tests outside this folder that still include the child process helpers from here;
// they live in tests/common/ChildProcess.h. Goes once its last user includes that header.
#pragma once

#include "tests/common/ChildProcess.h"

namespace platformtest {
using veltrixtest::HoldFileMapped;
using veltrixtest::HoldFileOpen;
using veltrixtest::RunChildIfAsked;
using veltrixtest::TChildProcess;
using veltrixtest::WaitForFile;
} // namespace platformtest
