// The small binding layer between the interpreter's limited API and Tolvo.
// Every entry point converts its arguments through `parse_arguments`, runs
// inside `call_boundary`, and reports failures as `PyFailure` values that
// become Python exceptions only when raised.
#pragma once

#include <Python.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::py {

// A Python error travelling inside the system: the class and either the
// finished exception object or its message text.
struct PyFailure {
    PyObject* cls = nullptr;  // borrowed: a built-in exception class
    std::string message;
    PyObject* exception = nullptr;  // owned, when already made

    static PyFailure value_error(std::string text);
    static PyFailure type_error(std::string text);
    // Takes the interpreter's pending error, if any.
    static PyFailure fetch();
    // An input/output error of the operating system: the OSError subclass of
    // its number, with the system's description and " (os error N)".
    static PyFailure os_error(int error_number);
    // Sets the error in the interpreter; consumes the failure.
    void raise();
};

// One declared parameter of an entry point.
struct Param {
    const char* name;
    bool required;
};

// Matches positional and keyword arguments to parameters in declaration
// order.  `out` receives borrowed references (nullptr where absent, and
// where None was given for an optional parameter).  On failure a TypeError
// is set with the interpreter's own wording and false is returned.
bool parse_arguments(std::string_view display_name, PyObject* args, PyObject* kwargs,
                     std::span<const Param> params, std::span<PyObject*> out);

// The type-check message of a value of the wrong class.
std::string type_check_message(PyObject* value, std::string_view expected);
// Wraps a conversion error of one parameter: "argument 'name': ..." for a
// TypeError, any other error unchanged.
void argument_error(std::string_view param);

// Conversions of one argument; each sets the argument error on failure.
std::optional<std::string> arg_str(PyObject* value, std::string_view param);
// A file path as the bytes of the file-system encoding: what os.fspath
// accepts, as long as it gives a str; a bytes path is refused with a
// TypeError.
std::optional<std::string> arg_path(PyObject* value, std::string_view param);
std::optional<bool> arg_bool(PyObject* value, std::string_view param);
// What the interpreter's float conversion accepts: a float, an int, or an
// object that converts itself.
std::optional<double> arg_float(PyObject* value, std::string_view param);
// A sequence of str, read in order through its iterator; a str itself is
// refused rather than taken apart into characters.
std::optional<std::vector<std::string>> extract_str_list(PyObject* value, std::string_view param);

// A new list of `count` converted objects, converted in order; when one
// conversion fails (nullptr with an error set) the earlier ones are released
// and nullptr is returned. An interrupted call also gives nullptr, its
// exception left for the call boundary to raise.
PyObject* make_py_list(size_t count, const std::function<PyObject*(size_t)>& convert);

// Builds a str from UTF-8 bytes; nullptr with an error set on failure.
PyObject* new_str(std::string_view text);

// Makes a class from its type spec, whose name is "tolvo.<Name>" so that
// the class reports the module "tolvo", and adds it to the module as <Name>.
// Returns a borrowed reference, or nullptr with an error set.
PyObject* add_class(PyObject* module, PyType_Spec& spec);

// The deallocation of an instance of a class made by add_class: runs the
// release of its data, keeping C++ exceptions inside (they are reported as
// unraisable), then frees the memory through the type's free slot.
void release_boundary(PyObject* self, void (*release)(PyObject* self));

// Runs an entry point; running out of memory becomes a MemoryError and any
// other C++ exception that escapes it the panic exception, instead of
// unwinding into the interpreter. Everything below may ask whether to stop
// (core/interrupt); once a signal handler has raised (Ctrl-C), the call ends
// with that exception, whatever it returned.
PyObject* call_boundary(const std::function<PyObject*()>& entry);

// The class raised for internal failures (a subclass of BaseException made
// on first use, as a binding layer's panic class is).
PyObject* panic_exception_class();

}  // namespace tolvo::py
