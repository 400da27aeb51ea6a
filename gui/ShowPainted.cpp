/*
 * Shows a window, then runs a local event loop until the window system exposes it or the expose
 * wait ends, and repaints it. A watch filters the window's events and quits the loop on an expose;
 * a single-shot timer quits it otherwise.
 */
#include "gui/ShowPainted.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

std::chrono::milliseconds gExposeWait = DefaultExposeWait;

// Ends `loop` when `window` reports that it is exposed.
class TExposeWatch : public QObject {
public:
    TExposeWatch(QWindow* window, QEventLoop& loop) : FWindow(window), FLoop(loop) {
        FWindow->installEventFilter(this);
    }
    ~TExposeWatch() override { FWindow->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose)
            QTimer::singleShot(0, &FLoop, [this] {
                if (FWindow->isExposed())
                    FLoop.quit();
            });
        return QObject::eventFilter(watched, event);
    }

private:
    QWindow* FWindow;
    QEventLoop& FLoop;
};

} // namespace

void ShowPainted(QWidget* window) {
    window->show();
    QWindow* handle = window->windowHandle();
    if (handle && !handle->isExposed()) {
        QEventLoop loop;
        const TExposeWatch watch(handle, loop);
        QTimer::singleShot(gExposeWait, &loop, &QEventLoop::quit);
        loop.exec();
    }
    window->repaint();
}

void SetExposeWait(std::chrono::milliseconds wait) {
    gExposeWait = wait;
}
