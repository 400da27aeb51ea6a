#include "gui/StopSignalWatch.h"

#include "platform/StopSignals.h"

#include <QSocketNotifier>

TStopSignalWatch::TStopSignalWatch(std::function<void()> beforeEnd)
    : FBeforeEnd(std::move(beforeEnd)) {
    if (!platform::CatchStopSignals())
        return;
    FNotifier = new QSocketNotifier(platform::StopSignalDescriptor(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { StopSignalCame(); });
}

void TStopSignalWatch::StopSignalCame() {
    platform::DrainStopSignalDescriptor();
    const int signal = platform::StopSignalCaught();
    if (signal == 0)
        return;
    // Nothing else runs from here on: the work that the notifier interrupted never resumes.
    FNotifier->setEnabled(false);
    // A second signal, from an operator who will not wait for the last work, ends it at once.
    platform::DefaultStopSignals();
    try {
        if (FBeforeEnd)
            FBeforeEnd();
    } catch (...) {
        // The program ends all the same.
    }
    platform::EndByStopSignal(signal);
}
