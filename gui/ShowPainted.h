// Showing a modeless window that must be seen before its program goes on working without
// processing window messages for a while (a request, a folder walk).
#pragma once

#include <chrono>

class QWidget;

// Shows `window` and processes window messages until the window system has exposed it, for at
// most the expose wait (a window system that never exposes it must not stop the program), then
// paints it at once. On X the expose comes from the window manager some time after the show, so
// a single pass over the waiting messages leaves the window blank.
void ShowPainted(QWidget* window);

// The longest ShowPainted waits for the expose: a second in the programs. Window tests, which
// run beside other work, wait longer, so that only an expose that never comes ends the wait.
inline constexpr std::chrono::milliseconds DefaultExposeWait{1000};
void SetExposeWait(std::chrono::milliseconds wait);
