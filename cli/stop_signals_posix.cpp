// POSIX side of cli/stop_signals.h: sigaction handlers that record the signal
// and request a stop, nothing else (both are async-signal-safe).
#include "cli/stop_signals.h"

#include "fileio/stop_request.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <signal.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t StopSignal = 0;

void OnStopSignal(int signal) {
    StopSignal = signal;
    RequestStop();
}

} // namespace

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Every signal only asks: one often comes twice at once (timeout and kill
    // send it to the process and to its group), and the cleanup takes a step
    // of the work at most. SA_RESTART keeps reads and writes going; the work
    // looks at the request between its steps.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

void EndAfterStop() {
    const int signal = StopSignal != 0 ? static_cast<int>(StopSignal) : SIGINT;
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal); // only if the signal did not end the program
}
