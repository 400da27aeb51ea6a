// Showing a modeless window that must be seen before its program goes on working without
// processing window messages for a while (a request, a folder walk).
#pragma once

class QWidget;

// Shows `window` and processes window messages until the window system has exposed it, for at
// most a second (a window system that never exposes it must not stop the program), then paints
// it at once. On X the expose comes from the window manager some time after the show, so a
// single pass over the waiting messages leaves the window blank.
void ShowPainted(QWidget* window);
