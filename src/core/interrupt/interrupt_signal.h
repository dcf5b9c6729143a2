// Ctrl-C seen on every thread. Only the main thread runs the interpreter's signal handlers, and a
// call on another thread holds the interpreter until it ends, so Ctrl-C alone would wait for the
// whole call. The module's own SIGINT handler, chained to the interpreter's, counts each SIGINT; a
// call running on another thread stops once the count moved past the one it started with.
#pragma once

#include <signal.h>

#include <cstdint>

namespace tolvo {

// The function a signal action runs: its handler, or SIG_DFL or SIG_IGN.
void* handler_address(const struct sigaction& action);

// The interpreter's own SIGINT handler, as the binding learned it: the one the module's handler
// goes in front of, and hands each signal to.
void note_interpreter_handler(const struct sigaction& handler);
bool interpreter_handler_noted();

// Puts the module's handler in front of the interpreter's when that is the SIGINT handler now
// installed. Any other handler is left in place: the default action and an ignored signal, a
// program's own handler, and one installed over the module's that hands each signal on to the one
// it replaced (going in front of that one would take the interpreter's out of the chain). A call
// after `signal.signal` put the interpreter's handler back puts the module's in front of it again.
void watch_interrupt_signal();

// How many SIGINTs the module's handler saw so far.
std::uint64_t interrupt_signals_seen();

// The calling thread is the one the interpreter runs its signal handlers on. A SIGINT the kernel
// hands to another thread goes on to it, unless it blocks SIGINT then; in a forked child, to the
// thread that forked.
void note_main_thread();

// Until the main thread is noted, the process's first thread stands for it.
void note_first_thread_as_main();

// Whether this is that thread; before one is noted, the process's first thread. In a child forked
// since, the thread that forked is the main one.
bool on_main_thread();

}  // namespace tolvo
