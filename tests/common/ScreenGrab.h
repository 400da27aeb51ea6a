// What a window shows on the X screen, read back from the X server: proof that the window system
// mapped the window and that its texts were painted, where the widget's own rendering would
// paint them on demand.
#pragma once

#include <QImage>
#include <QRect>

class QWidget;

namespace veltrixtest {

// True when the programs run on X (QT_QPA_PLATFORM=xcb), where the screen can be read back.
bool OnXScreen();

// The window's pixels as the X server holds them (ImageMagick's import); a null image when the
// window is not on the screen or the platform is not X.
QImage GrabFromScreen(const QWidget* window);

// The pixels in `area` dark enough to be text (gray level below 96).
int DarkPixels(const QImage& image, const QRect& area);

} // namespace veltrixtest
