// What only the command line does with the process: the report written to standard output
// past the stream's buffer, and the signals that end a run. Built into the command line,
// never into the library. The platform calls live in process.cpp, behind its one guard.
#pragma once

// Writes text to standard output at once, past the stream's buffer. Safe to call from a signal
// handler on POSIX.
void WriteOutputText(const char* text);

// POSIX: a write to a closed pipe fails with EPIPE instead of ending the process; SIGINT,
// SIGTERM and SIGHUP call rollBack on the main thread (the signal forwarded there from any
// other) and end the process with status 128 + the signal. rollBack may only use the calls
// above that are safe in a signal handler. Nothing on Windows.
void CatchEndingSignals(void (*rollBack)());

// POSIX: holds the signals that CatchEndingSignals catches on this thread while hold is true,
// so that the rollback never meets a step half done; they arrive once released.
void HoldEndingSignals(bool hold);
