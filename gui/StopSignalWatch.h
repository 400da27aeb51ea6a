// Ends a Qt program on SIGTERM or SIGINT from its window thread, at whatever stage it is: the
// main loop, a modal box, or a loop that hands the waiting messages over.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class TStopSignalWatch : public QObject {
public:
    // Catches both signals from now on; once one comes, `beforeEnd` runs on the window thread and
    // the program ends by that signal. A program that cannot catch them keeps their default
    // action, which ends it at once.
    explicit TStopSignalWatch(std::function<void()> beforeEnd);

private:
    void StopSignalCame();

    std::function<void()> FBeforeEnd;
    QSocketNotifier* FNotifier = nullptr;
};
