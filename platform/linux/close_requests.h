// What the desktop's ways of ending the meter share, whichever toolkit hosts it: the signals of
// a session's end, blocked and read from a signalfd the event loop watches (no meter code runs
// in a signal handler), and the one request to close that every way out sets and the event
// loop answers by running Unload once. A signal the meter was started with ignored (nohup's
// SIGHUP, a background job's SIGINT) stays ignored, as the starter asked.
#pragma once

namespace dialmeter::linux_host {

// Blocks SIGTERM, SIGINT and SIGHUP (less those ignored at start) and ignores SIGPIPE, so that a
// write to a dead display connection fails instead of killing the meter. Call first in main,
// before any thread can start, so that every thread inherits the mask.
void block_close_signals();
// A non-blocking signalfd of the blocked signals, or -1 (with a line on standard error): the
// meter must then end, since nothing would close it in order.
int close_signal_fd();
// Reads every pending signal of that descriptor; each one is a request to close.
void read_close_signals(int fd);

void request_close();
bool close_requested();
// The display connection is gone: a request to close, and nothing may touch the display again.
void display_gone();
bool display_lost();
// 0 for an orderly close, 1 when the display went away.
int exit_code();

}  // namespace dialmeter::linux_host
