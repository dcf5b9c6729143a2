#include "python/binding.h"

#include "core/interrupt/interrupt.h"
#include "core/interrupt/interrupt_signal.h"
#include "core/io/read_file.h"
#include "core/loader/lazy_library.h"
#include "core/loader/thread_locals.h"
#include "core/memory/out_of_memory.h"
#include "exec/run/call_scope.h"
#include "python/document.h"
#include "python/interpreter_signals.h"

#include <cxxabi.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

namespace tolvo::py {

PyFailure PyFailure::value_error(std::string text) {
    return PyFailure{PyExc_ValueError, std::move(text), nullptr};
}

PyFailure PyFailure::type_error(std::string text) {
    return PyFailure{PyExc_TypeError, std::move(text), nullptr};
}

PyFailure PyFailure::fetch() {
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    if (value && tb) PyException_SetTraceback(value, tb);
    Py_XDECREF(tb);
    PyFailure f{type ? type : PyExc_RuntimeError, {}, value};
    Py_XDECREF(type);
    return f;
}

PyFailure PyFailure::os_error(int error_number) {
    PyObject* cls = PyExc_OSError;
    switch (error_number) {
        case ENOENT: cls = PyExc_FileNotFoundError; break;
        case EACCES:
        case EPERM: cls = PyExc_PermissionError; break;
        case ECONNREFUSED: cls = PyExc_ConnectionRefusedError; break;
        case ECONNRESET: cls = PyExc_ConnectionResetError; break;
        case ECONNABORTED: cls = PyExc_ConnectionAbortedError; break;
        case EPIPE: cls = PyExc_BrokenPipeError; break;
        case EEXIST: cls = PyExc_FileExistsError; break;
        case EAGAIN: cls = PyExc_BlockingIOError; break;
        case ENOTDIR: cls = PyExc_NotADirectoryError; break;
        case EISDIR: cls = PyExc_IsADirectoryError; break;
        case ETIMEDOUT: cls = PyExc_TimeoutError; break;
        case EINTR: cls = PyExc_InterruptedError; break;
        case ENOMEM: cls = PyExc_MemoryError; break;
        default: break;
    }
    return PyFailure{cls, system_error_text(error_number), nullptr};
}

void PyFailure::raise() {
    if (exception) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
        Py_DECREF(exception);
        exception = nullptr;
        return;
    }
    PyObject* text = new_str(message);
    if (!text) return;
    PyErr_SetObject(cls, text);
    Py_DECREF(text);
}

PyObject* new_str(std::string_view text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

namespace {

std::string class_name(PyObject* value) {
    // `__name__` rather than PyType_GetName, which Python 3.10 lacks: the module
    // must load there far enough to say which version it needs.
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__name__");
    std::string out = "object";
    if (name) {
        Py_ssize_t n = 0;
        const char* s = PyUnicode_AsUTF8AndSize(name, &n);
        if (s) out.assign(s, static_cast<size_t>(n));
        Py_DECREF(name);
    }
    PyErr_Clear();
    return out;
}

std::string utf8_of(PyObject* str) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(str, &n);
    if (!s) {
        PyErr_Clear();
        return {};
    }
    return std::string(s, static_cast<size_t>(n));
}

void set_type_error(const std::string& text) {
    PyObject* s = new_str(text);
    if (s) {
        PyErr_SetObject(PyExc_TypeError, s);
        Py_DECREF(s);
    }
}

std::string quoted_names(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += (i + 1 == names.size()) ? " and " : ", ";
        out += "'" + names[i] + "'";
    }
    return out;
}

}  // namespace

std::string type_check_message(PyObject* value, std::string_view expected) {
    if (value == Py_None) return "'None' is not an instance of '" + std::string(expected) + "'";
    return "'" + class_name(value) + "' object is not an instance of '" + std::string(expected) +
           "'";
}

void argument_error(std::string_view param) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    if (type != PyExc_TypeError) {  // a subclass passes through unchanged
        PyErr_Restore(type, value, tb);
        return;
    }
    std::string text = "argument '" + std::string(param) + "': ";
    if (value) {
        PyObject* s = PyObject_Str(value);
        if (s) {
            text += utf8_of(s);
            Py_DECREF(s);
        }
        PyErr_Clear();
    }
    PyObject* cause = value ? PyException_GetCause(value) : nullptr;
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    PyObject* msg = new_str(text);
    if (!msg) {
        Py_XDECREF(cause);
        return;
    }
    PyObject* exc = PyObject_CallFunctionObjArgs(PyExc_TypeError, msg, nullptr);
    Py_DECREF(msg);
    if (!exc) {
        Py_XDECREF(cause);
        return;
    }
    if (cause) PyException_SetCause(exc, cause);  // steals cause
    PyErr_SetObject(PyExc_TypeError, exc);
    Py_DECREF(exc);
}

bool parse_arguments(std::string_view display_name, PyObject* args, PyObject* kwargs,
                     std::span<const Param> params, std::span<PyObject*> out) {
    const std::string name(display_name);
    const Py_ssize_t given = args ? PyTuple_Size(args) : 0;
    const size_t total = params.size();
    size_t required = 0;
    for (const Param& p : params) required += p.required ? 1 : 0;
    for (auto& o : out) o = nullptr;

    if (static_cast<size_t>(given) > total) {
        std::string text = name + " takes ";
        if (required == total)
            text += std::to_string(total);
        else
            text += "from " + std::to_string(required) + " to " + std::to_string(total);
        text += " positional arguments but " + std::to_string(given) + " " +
                (given == 1 ? "was" : "were") + " given";
        set_type_error(text);
        return false;
    }
    for (Py_ssize_t i = 0; i < given; ++i) out[static_cast<size_t>(i)] = PyTuple_GetItem(args, i);

    if (kwargs && PyDict_Size(kwargs) > 0) {
        PyObject *key = nullptr, *value = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            std::string k = PyUnicode_Check(key) ? utf8_of(key) : std::string();
            size_t idx = total;
            for (size_t j = 0; j < total; ++j)
                if (k == params[j].name) idx = j;
            if (idx == total) {
                set_type_error(name + " got an unexpected keyword argument '" + k + "'");
                return false;
            }
            if (idx < static_cast<size_t>(given)) {
                set_type_error(name + " got multiple values for argument '" + k + "'");
                return false;
            }
            out[idx] = value;
        }
    }

    std::vector<std::string> missing;
    for (size_t j = 0; j < total; ++j)
        if (params[j].required && !out[j]) missing.emplace_back(params[j].name);
    if (!missing.empty()) {
        set_type_error(name + " missing " + std::to_string(missing.size()) +
                       " required positional " + (missing.size() == 1 ? "argument" : "arguments") +
                       ": " + quoted_names(missing));
        return false;
    }
    for (size_t j = 0; j < total; ++j)
        if (!params[j].required && out[j] == Py_None) out[j] = nullptr;
    return true;
}

std::optional<std::string> arg_str(PyObject* value, std::string_view param) {
    if (!PyUnicode_Check(value)) {
        set_type_error(type_check_message(value, "str"));
        argument_error(param);
        return std::nullopt;
    }
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(value, &n);
    if (!s) {
        argument_error(param);
        return std::nullopt;
    }
    return std::string(s, static_cast<size_t>(n));
}

std::optional<std::string> arg_path(PyObject* value, std::string_view param) {
    PyObject* path = PyOS_FSPath(value);
    if (!path) {
        argument_error(param);
        return std::nullopt;
    }
    if (!PyUnicode_Check(path)) {
        std::optional<std::string> refused = arg_str(path, param);
        Py_DECREF(path);
        return refused;
    }
    // The file-system encoding gives back the bytes of a name that is not
    // UTF-8 (its undecodable bytes travel as lone surrogates).
    PyObject* bytes = PyUnicode_EncodeFSDefault(path);
    Py_DECREF(path);
    char* data = nullptr;
    Py_ssize_t n = 0;
    if (!bytes || PyBytes_AsStringAndSize(bytes, &data, &n) < 0) {
        Py_XDECREF(bytes);
        argument_error(param);
        return std::nullopt;
    }
    std::string out(data, static_cast<size_t>(n));
    Py_DECREF(bytes);
    return out;
}

std::optional<bool> arg_bool(PyObject* value, std::string_view param) {
    if (PyBool_Check(value)) return value == Py_True;
    // A NumPy boolean scalar converts itself.
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
    PyObject* qual = PyObject_GetAttrString(type, "__name__");
    bool numpy_bool = false;
    if (qual) {
        numpy_bool = utf8_of(qual) == "bool_" || utf8_of(qual) == "bool";
        Py_DECREF(qual);
    }
    PyErr_Clear();
    if (numpy_bool) {
        int t = PyObject_IsTrue(value);
        if (t >= 0) return t == 1;
        argument_error(param);
        return std::nullopt;
    }
    set_type_error(type_check_message(value, "bool"));
    argument_error(param);
    return std::nullopt;
}

std::optional<double> arg_float(PyObject* value, std::string_view param) {
    double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) {
        argument_error(param);
        return std::nullopt;
    }
    return d;
}

std::optional<std::vector<std::string>> extract_str_list(PyObject* value, std::string_view param) {
    auto refuse = [param](const std::string& text) -> std::optional<std::vector<std::string>> {
        set_type_error(text);
        argument_error(param);
        return std::nullopt;
    };
    if (PyUnicode_Check(value)) return refuse("a str cannot be taken apart into a list of texts");
    if (!PySequence_Check(value)) return refuse(type_check_message(value, "Sequence"));
    PyObject* iter = PyObject_GetIter(value);
    if (!iter) {
        argument_error(param);
        return std::nullopt;
    }
    std::vector<std::string> out;
    while (PyObject* item = PyIter_Next(iter)) {
        std::optional<std::string> text = arg_str(item, param);
        Py_DECREF(item);
        if (!text) {
            Py_DECREF(iter);
            return std::nullopt;
        }
        out.push_back(std::move(*text));
    }
    Py_DECREF(iter);
    if (PyErr_Occurred()) {
        argument_error(param);
        return std::nullopt;
    }
    return out;
}

PyObject* make_py_list(size_t count, const std::function<PyObject*(size_t)>& convert) {
    // Filled in place: the list is nobody else's until it is returned, and a list whose
    // slots are not all set yet is released like any other.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
    if (!list) return nullptr;
    InterruptTicker ticker;
    for (size_t i = 0; i < count; ++i) {
        // A stop leaves the error to the call boundary, which raises the signal's exception.
        PyObject* o = ticker.tick() ? nullptr : convert(i);
        if (!o) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SetItem(list, static_cast<Py_ssize_t>(i), o);  // steals
    }
    return list;
}

PyObject* add_class(PyObject* module, PyType_Spec& spec) {
    PyObject* type = PyType_FromModuleAndSpec(module, &spec, nullptr);
    if (!type) return nullptr;
    std::string_view name(spec.name);
    name.remove_prefix(name.rfind('.') + 1);
    int added = PyModule_AddObjectRef(module, std::string(name).c_str(), type);
    Py_DECREF(type);  // the module holds it now
    return added < 0 ? nullptr : type;
}

void release_boundary(PyObject* self, void (*release)(PyObject* self)) {
    try {
        release(self);
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) {
        PyObject* cls = panic_exception_class();
        if (cls) {
            PyErr_SetString(cls, "internal failure while releasing an object");
            // Named by its type: a hook that keeps its argument must not keep
            // an object whose memory is about to be freed.
            PyErr_WriteUnraisable(reinterpret_cast<PyObject*>(Py_TYPE(self)));
        }
    }
    // Closing a connection may have used OpenSSL on this thread.
    drop_openssl_thread_state();
    PyTypeObject* type = Py_TYPE(self);
    auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_slot(self);
    Py_DECREF(type);  // instances of heap types hold their type
}

PyObject* panic_exception_class() {
    static PyObject* cls = nullptr;
    if (!cls) {
        cls = PyErr_NewExceptionWithDoc("tolvo_binding.PanicException",
                                        "An internal failure of the extension.",
                                        PyExc_BaseException, nullptr);
    }
    return cls;
}

namespace {

// The exception a signal handler raised while a call ran.
struct PendingSignal {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // The SIGINTs seen before the call began.
    std::uint64_t seen = interrupt_signals_seen();
};

// The interpreter runs the handlers of the signals that arrived. The first
// exception one raises (Ctrl-C gives KeyboardInterrupt) stops the call; it is
// kept aside, so that the interpreter is clean while the call winds down.
// Those handlers run on the main thread alone: a call on another one stops
// at a SIGINT that came while it ran, with a KeyboardInterrupt of its own,
// and the main thread's handler raises there as soon as the call lets go of
// the interpreter (unless the program handles SIGINT itself).
// Whether Ctrl-C raises KeyboardInterrupt: the program may take SIGINT with a handler of its own
// (a server that shuts down once its calls end), and then a call on another thread goes on.
bool sigint_interrupts() {
    // The built-in module the `signal` module wraps: the same handlers, without its enumerations.
    PyObject* module = PyImport_ImportModule("_signal");
    PyObject* handler = module ? PyObject_CallMethod(module, "getsignal", "i", SIGINT) : nullptr;
    PyObject* standard = module ? PyObject_GetAttrString(module, "default_int_handler") : nullptr;
    const bool interrupts = handler == nullptr || standard == nullptr || handler == standard;
    Py_XDECREF(standard);
    Py_XDECREF(handler);
    Py_XDECREF(module);
    PyErr_Clear();
    return interrupts;
}

bool signals_raised(void* context) {
    auto* pending = static_cast<PendingSignal*>(context);
    if (PyErr_CheckSignals() != 0) {
        PyErr_Fetch(&pending->type, &pending->value, &pending->traceback);
        return true;
    }
    const std::uint64_t seen = interrupt_signals_seen();
    if (seen == pending->seen || on_main_thread()) return false;
    pending->seen = seen;
    if (!sigint_interrupts()) return false;
    PyErr_SetString(PyExc_KeyboardInterrupt, "Ctrl-C (SIGINT) stopped this call on a thread other than the main one");
    PyErr_Fetch(&pending->type, &pending->value, &pending->traceback);
    return true;
}

PyObject* guarded_call(const std::function<PyObject*()>& entry) {
    try {
        return entry();
    } catch (const std::bad_alloc&) {
        // Everything the call built was released on the way out, so the interpreter can go on;
        // the message says where memory ran out and how much was asked.
        try {
            PyErr_SetString(PyExc_MemoryError, memory_failure_message().c_str());
        } catch (const std::bad_alloc&) {
            PyErr_NoMemory();
        }
    } catch (const MissingLibrary& e) {
        // A library that only some sources need, opened on their first use, is not installed.
        PyErr_SetString(PyExc_ImportError, e.what());
    } catch (const std::exception& e) {
        PyObject* cls = panic_exception_class();
        if (cls) PyErr_SetString(cls, e.what());
    } catch (const abi::__forced_unwind&) {
        // The interpreter ends a daemon thread that wants it back after finalization began by
        // unwinding the thread's stack: that unwinding must go on to the thread's end.
        throw;
    } catch (...) {
        PyObject* cls = panic_exception_class();
        if (cls) PyErr_SetString(cls, "internal failure");
    }
    return nullptr;
}

}  // namespace

PyObject* call_boundary(const std::function<PyObject*()>& entry) {
    // Before the call can exhaust memory, so that running out is a MemoryError, never the
    // loader giving up the process over a thread-local block.
    prime_thread_locals();
    free_documents_handed_back();
    if (!learn_interpreter_signals()) return nullptr;
    watch_interrupt_signal();
    let_the_main_thread_answer_first();
    forget_memory_failure();
    PendingSignal pending;
    PyObject* result = nullptr;
    bool stopped = false;
    {
        // What a source keeps open for the call (a database's snapshot) ends with it, also when
        // this call runs inside another (from a signal handler or a finalizer).
        const CallScope call;
        InterruptWatch watch(&signals_raised, &pending);
        const AllocationFailureWindow window;
        result = guarded_call(entry);
        stopped = watch.fired();
    }
    drop_openssl_thread_state();
    if (!stopped) return result;
    // Whatever the call made of its stop, the caller gets the signal's exception.
    Py_XDECREF(result);
    PyErr_Clear();
    PyErr_Restore(pending.type, pending.value, pending.traceback);
    return nullptr;
}

}  // namespace tolvo::py
