#include "python/quantity.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/encoding/decoders.h"
#include "python/binding.h"

namespace tolvo::py {

namespace {

struct QuantityObject {
    PyObject_HEAD
    double magnitude;
    std::string* unit;
    std::string* written;  // nullptr when there is no authored form
};

// The class, made once by the module's execution step and kept.
PyObject* quantity_class = nullptr;

QuantityObject* as_quantity(PyObject* self) { return reinterpret_cast<QuantityObject*>(self); }

PyObject* alloc_quantity(PyTypeObject* type, double magnitude, std::string unit, std::optional<std::string> written) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* self = alloc(type, 0);
    if (!self) return nullptr;
    QuantityObject* q = as_quantity(self);
    q->magnitude = magnitude;
    q->unit = new std::string(std::move(unit));
    q->written = written ? new std::string(std::move(*written)) : nullptr;
    return self;
}

PyObject* quantity_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"magnitude", true}, {"unit", true}, {"written", false}};
        PyObject* given[3];
        if (!parse_arguments("Quantity()", args, kwargs, params, given)) return nullptr;
        std::optional<double> magnitude = arg_float(given[0], "magnitude");
        if (!magnitude) return nullptr;
        std::optional<std::string> unit = arg_str(given[1], "unit");
        if (!unit) return nullptr;
        std::optional<std::string> written;
        if (given[2]) {
            written = arg_str(given[2], "written");
            if (!written) return nullptr;
        }
        return alloc_quantity(type, *magnitude, std::move(*unit), std::move(written));
    });
}

void release_quantity(PyObject* self) {
    delete as_quantity(self)->unit;
    delete as_quantity(self)->written;
}

void quantity_dealloc(PyObject* self) { release_boundary(self, release_quantity); }

PyObject* get_magnitude(PyObject* self, void*) { return PyFloat_FromDouble(as_quantity(self)->magnitude); }

PyObject* get_unit(PyObject* self, void*) { return new_str(*as_quantity(self)->unit); }

PyObject* get_written(PyObject* self, void*) {
    if (!as_quantity(self)->written) Py_RETURN_NONE;
    return new_str(*as_quantity(self)->written);
}

PyObject* quantity_str(PyObject* self) {
    return call_boundary([self]() -> PyObject* {
        const QuantityObject* q = as_quantity(self);
        if (q->written) return new_str(*q->written);
        return new_str(python_number_text(q->magnitude) + " " + *q->unit);
    });
}

PyObject* quantity_repr(PyObject* self) {
    return call_boundary([self]() -> PyObject* {
        const QuantityObject* q = as_quantity(self);
        std::string text = "Quantity(magnitude=" + python_number_text(q->magnitude) + ", unit=" + quoted_text(*q->unit);
        if (q->written) text += ", written=" + quoted_text(*q->written);
        return new_str(text + ")");
    });
}

bool is_quantity(PyObject* value) {
    return quantity_class && PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject*>(quantity_class));
}

PyObject* quantity_richcompare(PyObject* self, PyObject* other, int op) {
    if ((op != Py_EQ && op != Py_NE) || !is_quantity(self)) Py_RETURN_NOTIMPLEMENTED;
    if (op == Py_NE) {
        // The negation of what == answers for the same operands.
        PyObject* equal = PyObject_RichCompare(self, other, Py_EQ);
        if (!equal) return nullptr;
        int truth = PyObject_IsTrue(equal);
        Py_DECREF(equal);
        if (truth < 0) return nullptr;
        return PyBool_FromLong(!truth);
    }
    if (!is_quantity(other)) Py_RETURN_NOTIMPLEMENTED;
    const QuantityObject* a = as_quantity(self);
    const QuantityObject* b = as_quantity(other);
    bool equal = a->magnitude == b->magnitude && *a->unit == *b->unit &&
                 ((!a->written && !b->written) || (a->written && b->written && *a->written == *b->written));
    return PyBool_FromLong(equal);
}

PyGetSetDef quantity_getset[] = {
    {"magnitude", get_magnitude, nullptr, nullptr, nullptr},
    {"unit", get_unit, nullptr, nullptr, nullptr},
    {"written", get_written, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char kQuantityDoc[] =
    "Quantity(magnitude, unit, written=None)\n"
    "--\n"
    "\n"
    "A dimensioned value: the magnitude in the engine's SI-base\n"
    "expansion (`unit`, e.g. `m`, `kg*m^2/s^3`), with the authored\n"
    "form kept for display (`written`, e.g. `42 km`) when the source\n"
    "carried one.";

PyType_Slot quantity_slots[] = {
    {Py_tp_doc, const_cast<char*>(kQuantityDoc)},
    {Py_tp_new, reinterpret_cast<void*>(quantity_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(quantity_dealloc)},
    {Py_tp_str, reinterpret_cast<void*>(quantity_str)},
    {Py_tp_repr, reinterpret_cast<void*>(quantity_repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(quantity_richcompare)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_getset, quantity_getset},
    {0, nullptr},
};

PyType_Spec quantity_spec = {
    "tolvo.Quantity",
    sizeof(QuantityObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    quantity_slots,
};

bool escaped_code_point(std::int32_t cp) {
    if (cp == ' ') return false;
    switch (u_charType(cp)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR: return true;
        default: return u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND);
    }
}

}  // namespace

bool add_quantity_class(PyObject* module) {
    PyObject* cls = add_class(module, quantity_spec);
    if (!cls) return false;
    if (!quantity_class) {
        Py_INCREF(cls);
        quantity_class = cls;
    }
    return true;
}

PyObject* new_quantity(double magnitude, std::string_view unit, std::optional<std::string> written) {
    if (!quantity_class) {
        PyErr_SetString(PyExc_RuntimeError, "the Quantity class is not made yet");
        return nullptr;
    }
    return alloc_quantity(reinterpret_cast<PyTypeObject*>(quantity_class), magnitude, std::string(unit),
                          std::move(written));
}

std::string python_number_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation of the shortest round-trip digits: at most 309 integer
    // digits and 340 fraction digits.
    char buf[700];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, result.ptr);
}

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const std::int32_t cp = encoding_detail::next_code_point(text, i);
        switch (cp) {
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        if (cp >= 0 && escaped_code_point(cp)) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out + "\"";
}

}  // namespace tolvo::py
