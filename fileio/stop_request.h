// A request to stop long work early, made from a signal handler (SIGINT,
// SIGTERM) or a console control handler. Long operations look at it between
// their steps, stop with their usual all-or-nothing cleanup, and report
// StopRequested(); once a commit has begun renaming, it is finished first.
#pragma once

// Async-signal-safe: sets a lock-free flag.
void RequestStop();

// True once RequestStop has been called (until ClearStopRequest).
bool StopRequested();

// For tests.
void ClearStopRequest();
