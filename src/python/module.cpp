// The `_tolvo` extension module: one definition, one execution step.
#include "core/loader/thread_locals.h"
#include "exec/render/lusp_document.h"
#include "libs/lusp/emit.h"
#include "python/binding.h"
#include "python/module_items.h"

namespace {

int exec_module(PyObject* module) {
    tolvo::set_lusp_emitter(&tolvo::lusp::emit_lusp);
    PyObject* ok = tolvo::py::call_boundary([module]() -> PyObject* {
        if (!tolvo::py::add_module_items(module)) return nullptr;
        Py_RETURN_NONE;
    });
    if (!ok) return -1;
    Py_DECREF(ok);
    return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_tolvo",
    "",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

// The module is built for the stable ABI of 3.11; an older interpreter gets a
// sentence instead of whatever a missing entry point would do later.
PyMODINIT_FUNC PyInit__tolvo(void) {
    const char* version = Py_GetVersion();
    int major = 0, minor = 0;
    const char* p = version;
    while (*p >= '0' && *p <= '9') major = major * 10 + (*p++ - '0');
    if (*p == '.') ++p;
    while (*p >= '0' && *p <= '9') minor = minor * 10 + (*p++ - '0');
    if (major < 3 || (major == 3 && minor < 11)) {
        PyErr_Format(PyExc_ImportError, "_tolvo needs Python 3.11 or later; this is Python %d.%d", major, minor);
        return nullptr;
    }
    // The importing thread's blocks of the module and of the C++ runtime it brought.
    tolvo::prime_thread_locals();
    return PyModuleDef_Init(&module_def);
}
