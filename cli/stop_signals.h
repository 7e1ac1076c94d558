// Stopping velmora-tiles from outside: Ctrl+C, SIGTERM and SIGHUP (on
// Windows the console's Ctrl+C, Ctrl+Break and close events) only request a
// stop (fileio/stop_request.h); the command then ends its work early and
// removes its temporary files, and the program ends as a Unix tool does, by
// the same signal. A signal that comes again meanwhile asks again, nothing
// more: the cleanup is never cut short.
#pragma once

// Installs the handlers; call once at the start of main.
void InstallStopHandlers();

// Ends the program after a stop: the signal that asked for it is raised again
// with its default action, so that a shell sees the program ended by it
// (POSIX); on Windows the exit code is 130 (128 + SIGINT). Never returns.
[[noreturn]] void EndAfterStop();
