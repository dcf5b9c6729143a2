// Ctrl-C seen on every thread. Only the main thread runs the interpreter's signal handlers, and a
// call on another thread holds the interpreter until it ends, so Ctrl-C alone would wait for the
// whole call. The module's own SIGINT handler, chained to the one installed before it (the
// interpreter's), counts each SIGINT; a call running on another thread stops once the count moved
// past the one it started with.
#pragma once

#include <cstdint>

namespace tolvo {

// Puts the module's handler in front of the SIGINT handler now installed, unless that is already
// the module's, or is none (the default action ends the process; an ignored signal stays ignored).
// A handler installed later (`signal.signal`) takes the module's away; the next call puts it back
// in front of that one.
void watch_interrupt_signal();

// How many SIGINTs the module's handler saw so far.
std::uint64_t interrupt_signals_seen();

// Whether this is the process's first thread, the one the interpreter runs its handlers on.
bool on_main_thread();

}  // namespace tolvo
