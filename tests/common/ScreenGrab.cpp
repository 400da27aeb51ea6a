/*
 * Grabs a window's pixels from an X screen with the external import command and counts dark pixels
 * in an area. On any other platform, or if import fails, the grab is an empty image.
 */
#include "tests/common/ScreenGrab.h"
#include "tests/common/WindowWait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

namespace veltrixtest {

bool OnXScreen() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

QImage GrabFromScreen(const QWidget* window) {
    if (!OnXScreen() || !window)
        return {};
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-silent"), QStringLiteral("-window"),
                  QString::number(window->window()->winId()), QStringLiteral("png:-")});
    // The wait is bounded by WindowSystemWaitMs; a timeout or nonzero exit gives an empty image.
    if (!import.waitForFinished(WindowSystemWaitMs) || import.exitCode() != 0)
        return {};
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

int DarkPixels(const QImage& image, const QRect& area) {
    int dark = 0;
    // The area is clipped to the image, and a pixel counts when its gray value is below 96.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    return dark;
}

} // namespace veltrixtest
