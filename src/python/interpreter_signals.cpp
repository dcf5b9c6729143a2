#include "python/interpreter_signals.h"

#include <Python.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/interrupt_signal.h"

namespace tolvo::py {

namespace {

// Whether the interpreter takes SIGINT with a handler of Python's: then the handler installed at
// the C level is the interpreter's, or one put in front of it.
bool python_handles_sigint(PyObject* signal_module, PyObject** handler) {
    *handler = PyObject_CallMethod(signal_module, "getsignal", "i", SIGINT);
    if (*handler == nullptr) return false;
    return PyCallable_Check(*handler) != 0;
}

// Asks the interpreter to install its handler again: it may do so only on the main thread.
// The handler installed before goes back at once, so that nothing of the host's changes.
enum class Learned { here, elsewhere, raised };
Learned learn_from_the_interpreter(PyObject* signal_module, PyObject* handler, const struct sigaction& before) {
    PyObject* set = PyObject_CallMethod(signal_module, "signal", "iO", SIGINT, handler);
    if (set == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) return Learned::raised;
        PyErr_Clear();
        return Learned::elsewhere;
    }
    Py_DECREF(set);
    struct sigaction interpreters {};
    ::sigaction(SIGINT, &before, &interpreters);
    note_interpreter_handler(interpreters);
    note_main_thread();
    return Learned::here;
}

// Run by the interpreter on its main thread, where it also runs the handlers of signals.
int note_from_the_main_thread(void*) {
    note_main_thread();
    return 0;
}

std::atomic<std::uint64_t> g_answered{0};  // SIGINTs the main thread had the interpreter after
std::atomic<std::uint64_t> g_asked{0};     // the count the main thread was last asked to answer
std::atomic<std::int64_t> g_give_up_at{0};

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void note_answered(std::uint64_t count) {
    std::uint64_t known = g_answered.load();
    while (known < count && !g_answered.compare_exchange_weak(known, count)) {
    }
}

// Run on the main thread once it has the interpreter: the signals it was asked about are answered.
int answered_on_the_main_thread(void* seen) {
    note_main_thread();
    note_answered(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(seen)));
    return 0;
}

// The SIGINT handler last found installed but not learned from, so that each call does not ask
// the interpreter again about the same one.
std::atomic<void*> g_tried{nullptr};

}  // namespace

bool learn_interpreter_signals() {
    if (interpreter_handler_noted()) return true;
    struct sigaction before {};
    if (::sigaction(SIGINT, nullptr, &before) != 0) return true;
    void* const installed = handler_address(before);
    if (installed == reinterpret_cast<void*>(SIG_DFL) || installed == reinterpret_cast<void*>(SIG_IGN) ||
        g_tried.exchange(installed) == installed)
        return true;
    // The interpreter's own module of signals, which `signal` wraps in enums: importing that
    // costs a fresh process more than the rest of the module's loading.
    PyObject* signal_module = PyImport_ImportModule("_signal");
    if (signal_module == nullptr) {
        PyErr_Clear();
        return true;
    }
    PyObject* handler = nullptr;
    Learned learned = Learned::elsewhere;
    if (python_handles_sigint(signal_module, &handler)) {
        learned = learn_from_the_interpreter(signal_module, handler, before);
        if (learned == Learned::elsewhere) {
            note_interpreter_handler(before);
            // Until it has run there, the process's first thread stands for the main one.
            note_first_thread_as_main();
            Py_AddPendingCall(&note_from_the_main_thread, nullptr);
        }
    }
    Py_XDECREF(handler);
    Py_DECREF(signal_module);
    if (learned == Learned::raised) {
        g_tried.store(nullptr);
        return false;
    }
    PyErr_Clear();
    return true;
}

void let_the_main_thread_answer_first() {
    const std::uint64_t seen = interrupt_signals_seen();
    if (seen <= g_answered.load() || interrupt_watch_serial() != 0 || on_main_thread()) return;
    if (g_asked.exchange(seen) != seen) {
        g_give_up_at.store(now_ns() + 500'000'000);
        if (Py_AddPendingCall(&answered_on_the_main_thread, reinterpret_cast<void*>(static_cast<std::uintptr_t>(seen))) !=
            0) {
            note_answered(seen);
            return;
        }
    }
    PyThreadState* state = PyEval_SaveThread();
    while (g_answered.load() < seen && now_ns() < g_give_up_at.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A main thread that does not run (it waits on something no signal ends) is waited for once.
    note_answered(seen);
    PyEval_RestoreThread(state);
}

}  // namespace tolvo::py
