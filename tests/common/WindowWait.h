// How long a window test waits for the window system (a window exposed, activated, a screen read
// back): far longer than these take even on one loaded core, so only an event that never comes
// reaches it.
#pragma once

namespace veltrixtest {

inline constexpr int WindowSystemWaitMs = 60000;

} // namespace veltrixtest
