// What the module learns of the interpreter's signal handling, and how a call on another thread
// lets the main thread answer Ctrl-C first.
#pragma once

namespace tolvo::py {

// Learns, once, which SIGINT handler is the interpreter's own, and which thread runs the
// interpreter's handlers: on that thread the interpreter is asked to install its handler again,
// and the one installed before is put back at once; elsewhere the handler installed is taken for
// the interpreter's. False, with the exception set, when a signal's handler raised meanwhile.
bool learn_interpreter_signals();

// At the start of a call on a thread other than the main one, after a SIGINT the main thread has
// not yet had the interpreter to answer: lets go of the interpreter until it had, for half a second
// at most. Calls on 64 threads would otherwise keep the main thread waiting for the interpreter.
void let_the_main_thread_answer_first();

}  // namespace tolvo::py
