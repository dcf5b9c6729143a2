#pragma once

#include <Python.h>

namespace tolvo::py {

// Adds the module's attributes in their fixed order; false with a Python
// error set when one cannot be added.
bool add_module_items(PyObject* module);

}  // namespace tolvo::py
