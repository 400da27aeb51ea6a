// Ends a Qt program on SIGTERM or SIGINT from its window thread, at whatever stage it is: the
// main loop, a modal box, or a loop that hands the waiting messages over.
#pragma once

#include <QObject>

class QSocketNotifier;

class TStopSignalWatch : public QObject {
public:
    // Catches both signals from now on (one that the program was started with ignored stays
    // ignored); once one comes, the program ends by it as soon as the window thread handles
    // messages again, so the step it was in (a transfer given up, its unfinished file removed)
    // finishes first. A program that cannot catch them keeps their action, the default ending it
    // at once.
    TStopSignalWatch();
    // The program's teardown is no stage of the watch: the caught signals get their default action
    // back, and one that came after the last messages were handled ends the program now.
    ~TStopSignalWatch() override;

private:
    void StopSignalCame();

    QSocketNotifier* FNotifier = nullptr;
};
