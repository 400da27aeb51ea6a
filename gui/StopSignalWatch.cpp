/*
 * A socket notifier watches the platform's stop-signal descriptor; on each wake-up the descriptor
 * is drained and the program ends by any signal caught.
 */
#include "gui/StopSignalWatch.h"

#include "platform/StopSignals.h"

#include <QSocketNotifier>

TStopSignalWatch::TStopSignalWatch() {
    // If the signals cannot be caught, no notifier is made and the destructor then does nothing.
    if (!platform::CatchStopSignals())
        return;
    FNotifier = new QSocketNotifier(platform::StopSignalDescriptor(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { StopSignalCame(); });
}

TStopSignalWatch::~TStopSignalWatch() {
    if (FNotifier == nullptr)
        return;
    // Nothing would read the pipe any more: a signal from now on takes its default action.
    platform::DefaultStopSignals();
    if (const int signal = platform::StopSignalCaught(); signal != 0)
        platform::EndByStopSignal(signal);
}

void TStopSignalWatch::StopSignalCame() {
    platform::DrainStopSignalDescriptor();
    if (const int signal = platform::StopSignalCaught(); signal != 0)
        platform::EndByStopSignal(signal);
}
