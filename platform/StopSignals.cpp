#include "platform/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT};

// Written by the handler on whichever thread takes the signal, read on the window thread and in
// the transfers' progress calls.
std::atomic<int> gCaught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
int gPipe[2] = {-1, -1};
// Which of StopSignals CatchStopSignals caught: not one that was ignored when it was called.
bool gCatching[std::size(StopSignals)] = {};

void DefaultCaughtSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (size_t i = 0; i < std::size(StopSignals); ++i)
        if (gCatching[i])
            ::sigaction(StopSignals[i], &action, nullptr);
}

// Only async-signal-safe work: note the first signal, wake the window thread, and give both
// signals their default action back, so that a second one ends the program at once, also while
// the window thread is held by a long step (a connect to a server that does not answer).
void OnStopSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    gCaught.compare_exchange_strong(none, signal);
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    DefaultCaughtSignals();
    errno = savedErrno;
}

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : StopSignals)
        sigaddset(&set, signal);
    return set;
}

} // namespace

bool CatchStopSignals() {
    if (gPipe[0] >= 0)
        return true;
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_mask = StopSignalSet();
    // Interrupted system calls go on: the window thread learns of the signal through the pipe.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(StopSignals); ++i) {
        struct sigaction found {};
        ::sigaction(StopSignals[i], nullptr, &found);
        // The parent chose that this signal is not for the program (a background job of a
        // script, nohup, `trap '' INT`): catching it would end the program on a Ctrl-C meant
        // for the script.
        gCatching[i] = found.sa_handler != SIG_IGN;
        if (gCatching[i])
            ::sigaction(StopSignals[i], &action, nullptr);
    }
    return true;
}

int StopSignalDescriptor() {
    return gPipe[0];
}

void DrainStopSignalDescriptor() {
    char bytes[64];
    while (gPipe[0] >= 0 && ::read(gPipe[0], bytes, sizeof bytes) > 0) {
    }
}

int StopSignalCaught() {
    return gCaught.load();
}

void DefaultStopSignals() {
    DefaultCaughtSignals();
}

void EndByStopSignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // Only reached when the signal could not end the process: the shell's code for it.
    ::_exit(128 + signal);
}

TKeepStopSignals::TKeepStopSignals() {
    for (size_t i = 0; i < std::size(StopSignals); ++i)
        ::sigaction(StopSignals[i], nullptr, &FActions[i]);
}

TKeepStopSignals::~TKeepStopSignals() {
    for (size_t i = 0; i < std::size(StopSignals); ++i)
        ::sigaction(StopSignals[i], &FActions[i], nullptr);
    // A stop signal caught meanwhile gave both their default action back; what was put back here
    // must not undo that. One that comes after this look resets them itself.
    if (StopSignalCaught() != 0)
        DefaultCaughtSignals();
}

THoldStopSignals::THoldStopSignals() {
    const sigset_t set = StopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &FPrevious);
}

THoldStopSignals::~THoldStopSignals() {
    ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
}

} // namespace platform
