// A box or modal window kept open at a person's pace in a window test.
#pragma once

#include <chrono>

namespace veltrixtest {

// Runs a modal box's own message loop for `duration`: timers, queued calls and activations that
// are due run meanwhile, exactly as they would behind a box that a person reads before answering.
void RunModalLoopFor(std::chrono::milliseconds duration);

// Longer than anything the programs arm before a box (the installer's one-second run timer), so
// that what waits behind a box held this long is overdue when the box closes.
inline constexpr std::chrono::milliseconds PersonReadsTheBox{1500};

} // namespace veltrixtest
