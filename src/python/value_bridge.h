// Values of the language as Python objects.
#pragma once

#include <Python.h>

#include <memory>
#include <span>
#include <vector>

#include "core/interrupt/interrupt.h"
#include "core/value/value.h"


namespace tolvo::py {

// A new object for the value; nullptr with a Python error set. Containers
// convert depth first, and the first item that fails ends the conversion.
PyObject* value_to_python(const Value& value);
// The values as a new list, converted as `value_to_python` does.
PyObject* values_to_python(std::span<const Value> values);

class Converter;

// A list built value by value, each value converted as it arrives, as
// `values_to_python` converts them, so that the values need not be held
// until the list is made. After the first failure (or a stop for Ctrl-C) the
// values that follow are dropped; `take` then gives nullptr with that
// failure's Python error set again.
class PyValueList {
public:
    PyValueList();
    PyValueList(const PyValueList&) = delete;
    PyValueList& operator=(const PyValueList&) = delete;
    ~PyValueList();

    void append(const Value& value);
    PyObject* take();

private:
    std::unique_ptr<Converter> converter_;
    std::vector<PyObject*> items_;
    InterruptTicker ticker_;
    bool failed_ = false;
    PyObject* error_type_ = nullptr;
    PyObject* error_value_ = nullptr;
    PyObject* error_traceback_ = nullptr;
};

}  // namespace tolvo::py
