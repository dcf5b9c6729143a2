// The `Quantity` class: a dimensioned number as Python sees it.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::py {

// Makes the class and adds it to the module; false with an error set.
bool add_quantity_class(PyObject* module);

// A new Quantity object; nullptr with an error set (also before the class
// is made).
PyObject* new_quantity(double magnitude, std::string_view unit, std::optional<std::string> written);

// The shortest text that reads back as the same float, spelled out without
// an exponent: "1000", "0.0000001", "-0", "NaN", "inf", "-inf".
std::string python_number_text(double value);

// A text in double quotes with backslash escapes for quotes, backslashes,
// controls, invisible characters and combining marks.
std::string quoted_text(std::string_view text);

}  // namespace tolvo::py
