// Values of the language as Python objects.
#pragma once

#include <Python.h>

#include "core/value/value.h"

namespace tolvo::py {

// A new object for the value; nullptr with a Python error set. Containers
// convert depth first, and the first item that fails ends the conversion.
PyObject* value_to_python(const Value& value);

}  // namespace tolvo::py
