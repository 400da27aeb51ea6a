// The stop signals SIGTERM and SIGINT: a logout, a service manager or Ctrl-C in a terminal asks
// a program to end. A program that must finish something first catches them: the handler only
// notes the signal and writes a byte into a pipe, which the program's window thread watches, and
// that thread then ends the program by the same signal once the step it was in has finished. A
// signal that the parent set to be ignored (a job in the background of a script, a nohup-style
// start, `trap '' INT`) stays ignored, as in any Unix program. Libraries may
// install handlers of their own (the Firebird client does at its first attach, and its handler
// only shuts its engine down, so the program would never end): a call into such a library runs
// under TKeepStopSignals, so the program's own choice stays in force.
#pragma once

#include <csignal>

namespace platform {

// Catches both signals from now on, except one that is ignored when it is first called, which
// stays ignored (later calls do nothing). False when the pipe could not be made: the signals then
// keep the action they had.
bool CatchStopSignals();
// The pipe's reading end, non-blocking: readable once a stop signal was caught; -1 before
// CatchStopSignals.
int StopSignalDescriptor();
// Reads what the handler wrote into the pipe, so that it is no longer readable.
void DrainStopSignalDescriptor();
// The first stop signal caught; 0 while none has come.
int StopSignalCaught();
// Gives the signals that CatchStopSignals caught their default action back, so a further one
// ends the process at once; one that was ignored stays ignored.
void DefaultStopSignals();
// Ends the process by `signal` with its default action, so the parent sees death by that signal
// (a shell then stops its script on Ctrl-C, a service manager records the signal).
[[noreturn]] void EndByStopSignal(int signal);

// While it lives, keeps the actions of both signals as they were when it was made: what a library
// installs meanwhile is undone when it goes.
class TKeepStopSignals {
public:
    TKeepStopSignals();
    ~TKeepStopSignals();
    TKeepStopSignals(const TKeepStopSignals&) = delete;
    TKeepStopSignals& operator=(const TKeepStopSignals&) = delete;

private:
    struct sigaction FActions[2];
};

// While it lives, the calling thread holds both signals back; no other thread does (one started
// meanwhile inherits the hold, and keeps it after the scope). A step that must not stop half-way
// runs inside one, and a signal that came during it takes effect when it ends, as long as no other
// thread of the process takes it first: the kernel gives a signal sent to the process to any
// thread that does not hold it back.
class THoldStopSignals {
public:
    THoldStopSignals();
    ~THoldStopSignals();
    THoldStopSignals(const THoldStopSignals&) = delete;
    THoldStopSignals& operator=(const THoldStopSignals&) = delete;

private:
    sigset_t FPrevious;
};

} // namespace platform
