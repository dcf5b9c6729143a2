// The `_tolvo` extension module: one definition, one execution step.
#include "exec/lusp_document.h"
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

PyMODINIT_FUNC PyInit__tolvo(void) { return PyModuleDef_Init(&module_def); }
