#include "python/value_bridge.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/time/instant.h"
#include "core/value/text.h"
#include "python/binding.h"
#include "python/quantity.h"

namespace tolvo::py {

namespace {

// The module's datetime classes, looked up once: every call holds the interpreter lock, which
// guards these and the table of zones below.
struct DatetimeClasses {
    PyObject* datetime = nullptr;
    PyObject* timezone = nullptr;
    PyObject* timedelta = nullptr;
    PyObject* utc = nullptr;
};

const DatetimeClasses* datetime_classes() {
    static DatetimeClasses classes;
    if (classes.datetime) return &classes;
    PyObject* module = PyImport_ImportModule("datetime");
    if (!module) return nullptr;
    DatetimeClasses found;
    found.datetime = PyObject_GetAttrString(module, "datetime");
    found.timezone = found.datetime ? PyObject_GetAttrString(module, "timezone") : nullptr;
    found.timedelta = found.timezone ? PyObject_GetAttrString(module, "timedelta") : nullptr;
    found.utc = found.timedelta ? PyObject_GetAttrString(found.timezone, "utc") : nullptr;
    Py_DECREF(module);
    if (!found.utc) {
        Py_XDECREF(found.datetime);
        Py_XDECREF(found.timezone);
        Py_XDECREF(found.timedelta);
        return nullptr;
    }
    classes = found;
    return &classes;
}

// The tzinfo of an instant's offset. Listings hold many instants of a few offsets, so each
// offset's timezone is made once and kept for the module's life.
PyObject* timezone_of(const DatetimeClasses& classes, const Instant& instant) {
    if (!instant.offset) {
        Py_INCREF(classes.utc);
        return classes.utc;
    }
    static std::unordered_map<int16_t, PyObject*> zones;
    auto found = zones.find(*instant.offset);
    if (found == zones.end()) {
        PyObject* delta = PyObject_CallFunction(classes.timedelta, "iL", 0, static_cast<long long>(*instant.offset) * 60);
        PyObject* zone = delta ? PyObject_CallFunctionObjArgs(classes.timezone, delta, nullptr) : nullptr;
        Py_XDECREF(delta);
        if (!zone) return nullptr;
        found = zones.emplace(*instant.offset, zone).first;
    }
    Py_INCREF(found->second);
    return found->second;
}

// An aware datetime at the instant's wall clock, made by one call of the class from the ten bytes
// of its pickled state (the year in two bytes, high first, then month, day, hour, minute, second and
// three bytes of microseconds): the class takes them without parsing seven numbers and their
// keywords, and must take them for as long as old pickles load. Looking up and calling
// fromtimestamp and replace per value cost more than the rest of a history listing's conversion.
PyObject* instant_to_python(const Instant& instant) {
    const DatetimeClasses* classes = datetime_classes();
    if (!classes) return nullptr;
    const int64_t offset_secs = instant.offset ? static_cast<int64_t>(*instant.offset) * 60 : 0;
    if ((offset_secs > 0 && instant.secs > INT64_MAX - offset_secs) ||
        (offset_secs < 0 && instant.secs < INT64_MIN - offset_secs)) {
        PyErr_SetString(PyExc_OverflowError, "timestamp out of range for platform time_t");
        return nullptr;
    }
    const CivilDateTime civil = civil_from_secs(instant.secs + offset_secs);
    if (civil.year < 1 || civil.year > 9999) {
        // Epoch milliseconds read as seconds land tens of millennia away: say how to read them.
        const int64_t thousandth = civil_from_secs(instant.secs / 1000).year;
        if (thousandth >= 1 && thousandth <= 9999)
            PyErr_Format(PyExc_ValueError,
                         "year %lld is out of range; %lld seconds since 1970 look like milliseconds: divide "
                         "them first, '$_ div 1000 | datetime'",
                         static_cast<long long>(civil.year), static_cast<long long>(instant.secs));
        else
            PyErr_Format(PyExc_ValueError, "year %lld is out of range", static_cast<long long>(civil.year));
        return nullptr;
    }
    PyObject* zone = timezone_of(*classes, instant);
    if (!zone) return nullptr;
    const auto micros = static_cast<std::uint32_t>(instant.nanos / 1000);
    const char state[10] = {static_cast<char>(civil.year >> 8),   static_cast<char>(civil.year & 0xFF),
                            static_cast<char>(civil.month),       static_cast<char>(civil.day),
                            static_cast<char>(civil.hour),        static_cast<char>(civil.minute),
                            static_cast<char>(civil.second),      static_cast<char>((micros >> 16) & 0xFF),
                            static_cast<char>((micros >> 8) & 0xFF), static_cast<char>(micros & 0xFF)};
    PyObject* bytes = PyBytes_FromStringAndSize(state, sizeof state);
    PyObject* args = bytes ? PyTuple_New(2) : nullptr;
    if (!args) {
        Py_XDECREF(bytes);
        Py_DECREF(zone);
        return nullptr;
    }
    // The tuple takes both references.
    PyTuple_SetItem(args, 0, bytes);
    PyTuple_SetItem(args, 1, zone);
    PyObject* result = PyObject_Call(classes->datetime, args, nullptr);
    Py_DECREF(args);
    return result;
}

PyObject* duration_to_python(const Duration& duration) {
    PyObject* datetime = PyImport_ImportModule("datetime");
    if (!datetime) return nullptr;
    PyObject* timedelta = PyObject_GetAttrString(datetime, "timedelta");
    Py_DECREF(datetime);
    if (!timedelta) return nullptr;
    PyObject* result = PyObject_CallFunction(timedelta, "iLI", 0, static_cast<long long>(duration.secs),
                                             static_cast<unsigned>(duration.nanos / 1000));
    Py_DECREF(timedelta);
    return result;
}

}  // namespace

// Converts values depth first. The records of one result mostly repeat their field names, so
// each field place keeps the str of its last name: the dicts share their keys (and the keys
// keep their hashes).
class Converter {
public:
    Converter() = default;
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        for (auto& [text, key] : names_) Py_DECREF(key);
    }

    PyObject* value(const Value& value);

    PyObject* list(std::span<const Value> items) {
        return make_py_list(items.size(), [&](std::size_t i) { return this->value(items[i]); });
    }

private:
    static constexpr std::size_t kNamePlaces = 64;

    // A new reference to the str of the name at this field place.
    PyObject* name(std::size_t place, const std::string& text) {
        if (place < names_.size() && names_[place].first == text) {
            Py_INCREF(names_[place].second);
            return names_[place].second;
        }
        PyObject* key = new_str(text);
        if (!key || place >= kNamePlaces) return key;
        Py_INCREF(key);
        if (place < names_.size()) {
            Py_DECREF(names_[place].second);
            names_[place] = {text, key};
        } else if (place == names_.size()) {
            names_.emplace_back(text, key);
        } else {
            Py_DECREF(key);
        }
        return key;
    }

    // Sets each name to its converted value in order: a repeated name keeps its
    // first position and its last value.
    template <class NameAt, class ValueAt>
    PyObject* pairs_to_dict(std::size_t count, const NameAt& name_at, const ValueAt& value_at) {
        PyObject* dict = PyDict_New();
        if (!dict) return nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            PyObject* item = value(value_at(i));
            PyObject* key = item ? name(i, name_at(i)) : nullptr;
            const int set = key ? PyDict_SetItem(dict, key, item) : -1;
            Py_XDECREF(key);
            Py_XDECREF(item);
            if (set < 0) {
                Py_DECREF(dict);
                return nullptr;
            }
        }
        return dict;
    }

    PyObject* table(const TableBody& table) {
        if (table.header) {
            const std::vector<std::string>& header = *table.header;
            return make_py_list(table.rows.size(), [&](std::size_t r) {
                const ValueList& row = table.rows[r];
                return pairs_to_dict(
                    std::min(header.size(), row.size()), [&](std::size_t i) -> const std::string& { return header[i]; },
                    [&](std::size_t i) -> const Value& { return row[i]; });
            });
        }
        const bool single = !table.rows.empty() && table.rows.front().size() == 1;
        return make_py_list(table.rows.size(), [&](std::size_t r) -> PyObject* {
            const ValueList& row = table.rows[r];
            if (!single) return list(row);
            if (row.empty()) Py_RETURN_NONE;
            return value(row.front());
        });
    }

    std::vector<std::pair<std::string, PyObject*>> names_;
};

namespace {

PyObject* quantity_to_python(const Quantity& q) {
    std::optional<std::string> written;
    if (q.written) written = python_number_text(q.written->number) + " " + q.written->unit;
    return new_quantity(q.magnitude, q.unit, std::move(written));
}

}  // namespace

PyObject* Converter::value(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Null: Py_RETURN_NONE;
        case ValueKind::Bool: return PyBool_FromLong(value.as_bool());
        case ValueKind::Int: return PyLong_FromLongLong(value.as_int());
        case ValueKind::Float: return PyFloat_FromDouble(value.as_float());
        case ValueKind::Text: return new_str(value.as_text());
        case ValueKind::List: return list(value.as_list());
        case ValueKind::Record: {
            const Record& record = value.as_record();
            return pairs_to_dict(
                record.size(), [&](std::size_t i) -> const std::string& { return record[i].name; },
                [&](std::size_t i) -> const Value& { return record[i].value; });
        }
        case ValueKind::Table: return table(value.as_table());
        case ValueKind::Instant: return instant_to_python(value.as_instant());
        case ValueKind::Duration: return duration_to_python(value.as_duration());
        case ValueKind::Period: return new_str(value_display(value));
        case ValueKind::Quantity: return quantity_to_python(value.as_quantity());
        case ValueKind::Library: {
            PyFailure::type_error(value.as_library().describe() + " is a library value of another library").raise();
            return nullptr;
        }
    }
    PyErr_SetString(PyExc_TypeError, "a value of an unknown kind");
    return nullptr;
}

PyObject* value_to_python(const Value& value) {
    Converter converter;
    return converter.value(value);
}

PyObject* values_to_python(std::span<const Value> values) {
    Converter converter;
    return converter.list(values);
}

PyValueList::PyValueList() : converter_(std::make_unique<Converter>()) {}

PyValueList::~PyValueList() {
    for (PyObject* item : items_) Py_DECREF(item);
    Py_XDECREF(error_type_);
    Py_XDECREF(error_value_);
    Py_XDECREF(error_traceback_);
}

void PyValueList::append(const Value& value) {
    if (failed_) return;
    // A stop leaves the error to the call boundary, which raises the signal's exception.
    PyObject* item = ticker_.tick() ? nullptr : converter_->value(value);
    if (item) {
        items_.push_back(item);
        return;
    }
    failed_ = true;
    PyErr_Fetch(&error_type_, &error_value_, &error_traceback_);
}

PyObject* PyValueList::take() {
    if (failed_) {
        PyErr_Restore(std::exchange(error_type_, nullptr), std::exchange(error_value_, nullptr),
                      std::exchange(error_traceback_, nullptr));
        return nullptr;
    }
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items_.size()));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < items_.size(); ++i) PyList_SetItem(list, static_cast<Py_ssize_t>(i), items_[i]);
    items_.clear();
    return list;
}

}  // namespace tolvo::py
