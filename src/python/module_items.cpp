#include "python/module_items.h"

#include <string>

#include "core/library_entry.h"
#include "core/table_css.h"
#include "python/binding.h"
#include "python/document.h"
#include "python/formats.h"
#include "python/quantity.h"
#include "python/run_functions.h"
#include "python/source_files.h"

namespace tolvo::py {

namespace {

constexpr const char* kVersion = "0.38.0";

PyObject* closes_with_table(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"query", true}};
        PyObject* given[1];
        if (!parse_arguments("closes_with_table()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> query = arg_str(given[0], "query");
        if (!query) return nullptr;
        return PyBool_FromLong(query_closes_with_table(*query));
    });
}

PyObject* document_of(std::string_view text, std::string format) {
    auto adapter = parse_document(text, format);
    if (!adapter) {
        PyFailure::value_error(std::move(adapter.error())).raise();
        return nullptr;
    }
    return create_document(std::move(*adapter), std::move(format));
}

PyObject* loads(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"text", true}, {"format", true}};
        PyObject* given[2];
        if (!parse_arguments("loads()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> text = arg_str(given[0], "text");
        if (!text) return nullptr;
        std::optional<std::string> format = arg_str(given[1], "format");
        if (!format) return nullptr;
        return document_of(*text, std::move(*format));
    });
}

PyObject* load(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"path", true}, {"format", false}};
        PyObject* given[2];
        if (!parse_arguments("load()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> path = arg_path(given[0], "path");
        if (!path) return nullptr;
        std::optional<std::string> format;
        if (given[1]) {
            format = arg_str(given[1], "format");
            if (!format) return nullptr;
        } else {
            format = infer_format(*path);
            if (!format) {
                PyFailure::value_error("cannot infer format from extension: " + *path).raise();
                return nullptr;
            }
        }
        std::optional<std::string> text = read_source_file(*path);
        if (!text) return nullptr;
        return document_of(*text, std::move(*format));
    });
}

PyObject* parse_defs(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"text", true}};
        PyObject* given[1];
        if (!parse_arguments("parse_defs()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> text = arg_str(given[0], "text");
        if (!text) return nullptr;
        auto defs = validate_defs(*text);
        if (!defs) {
            PyFailure::value_error(defs.error().display()).raise();
            return nullptr;
        }
        Py_RETURN_NONE;
    });
}

PyMethodDef closes_with_table_def = {
    "closes_with_table", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(closes_with_table)),
    METH_VARARGS | METH_KEYWORDS,
    "closes_with_table(query)\n--\n\n"
    "Whether `query` closes in `@| table` \u2014 the rule under which a\n"
    "result renders as the HTML grid in every browser host, and the\n"
    "notebook's rich display switches on the same condition."};

PyMethodDef loads_def = {
    "loads", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(loads)), METH_VARARGS | METH_KEYWORDS,
    "loads(text, format)\n--\n\n"
    "Parse `text` as `format` into a [`Document`]\n"
    "(json | yaml | toml | csv | tsv | xml | html | markdown)."};

PyMethodDef load_def = {
    "load", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(load)), METH_VARARGS | METH_KEYWORDS,
    "load(path, format=None)\n--\n\n"
    "Read and parse the file at `path` into a [`Document`]. The\n"
    "format is inferred from the extension unless given explicitly."};

PyMethodDef parse_defs_def = {
    "parse_defs", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse_defs)),
    METH_VARARGS | METH_KEYWORDS,
    "parse_defs(text)\n--\n\n"
    "Validate `text` as a definitions file \u2014 `def`/`macro` statements\n"
    "only, `#` line comments allowed \u2014 raising ValueError on the first\n"
    "malformed statement."};

bool add_function(PyObject* module, PyMethodDef& def) {
    PyObject* name = PyUnicode_FromString("_tolvo");
    if (!name) return false;
    PyObject* function = PyCFunction_NewEx(&def, nullptr, name);
    Py_DECREF(name);
    if (!function) return false;
    const int added = PyModule_AddObjectRef(module, def.ml_name, function);
    Py_DECREF(function);
    return added == 0;
}

}  // namespace

bool add_module_items(PyObject* module) {
    if (PyModule_AddStringConstant(module, "__version__", kVersion) < 0) return false;
    PyObject* css = new_str(kTableCss);
    if (!css) return false;
    const int added = PyModule_AddObjectRef(module, "TABLE_CSS", css);
    Py_DECREF(css);
    if (added < 0) return false;
    if (!add_function(module, closes_with_table_def)) return false;
    if (!add_document_class(module)) return false;
    if (!add_quantity_class(module)) return false;
    if (!add_function(module, loads_def)) return false;
    if (!add_function(module, load_def)) return false;
    if (!add_function(module, parse_defs_def)) return false;
    if (!add_function(module, run_def)) return false;
    if (!add_function(module, run_file_def)) return false;
    return true;
}

}  // namespace tolvo::py
