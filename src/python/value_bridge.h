// Values of the language as Python objects.
#pragma once

#include <Python.h>

#include "core/value/value.h"
#include <span>


namespace tolvo::py {

// A new object for the value; nullptr with a Python error set. Containers
// convert depth first, and the first item that fails ends the conversion.
PyObject* value_to_python(const Value& value);
// The values as a new list, converted as `value_to_python` does.
PyObject* values_to_python(std::span<const Value> values);

}  // namespace tolvo::py
