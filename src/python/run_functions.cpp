#include "python/run_functions.h"

#include <optional>
#include <string>
#include <vector>

#include "python/binding.h"
#include "python/formats.h"
#include "python/query_runs.h"
#include "python/source_files.h"

namespace tolvo::py {

namespace {

// Parses the input, runs the query over it and returns the lines; the
// parsed document lives only for the call.
template <class Text>
PyObject* lines_of(const std::string& query, Text input, const std::string& format, bool whole_file = false,
                   const CsvOptions* csv = nullptr) {
    auto adapter = parse_document(std::move(input), format, whole_file, csv);
    if (!adapter) {
        adapter.error().raise();
        return nullptr;
    }
    std::expected<std::vector<std::string>, PyFailure> lines = run_lines(**adapter, query);
    if (!lines) {
        lines.error().raise();
        return nullptr;
    }
    return make_py_list(lines->size(), [&](std::size_t i) { return new_str((*lines)[i]); });
}

PyObject* run(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"query", true}, {"input", true}, {"format", true}};
        PyObject* given[3];
        if (!parse_arguments("run()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> query = arg_str(given[0], "query");
        if (!query) return nullptr;
        std::optional<std::string> input = arg_str(given[1], "input");
        if (!input) return nullptr;
        std::optional<std::string> format = arg_str(given[2], "format");
        if (!format) return nullptr;
        return lines_of(*query, std::move(*input), *format);
    });
}

PyObject* run_file(PyObject*, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        static constexpr Param params[] = {{"query", true}, {"path", true}};
        PyObject* given[2];
        if (!parse_arguments("run_file()", args, kwargs, params, given)) return nullptr;
        std::optional<std::string> query = arg_str(given[0], "query");
        if (!query) return nullptr;
        std::optional<std::string> path = arg_path(given[1], "path");
        if (!path) return nullptr;
        std::optional<FileRequest> request = file_request(*path);
        if (!request) return nullptr;
        std::optional<std::string> format = inferred_format(request->path);
        if (!format) return nullptr;
        std::optional<SourceBytes> input = read_source_file(request->path, request->options.encoding);
        if (!input) return nullptr;
        return lines_of(*query, std::move(*input), *format, true, &request->options.csv);
    });
}

}  // namespace

PyMethodDef run_def = {
    "run", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run)), METH_VARARGS | METH_KEYWORDS,
    "run(query, input, format)\n--\n\n"
    "Execute `query` against `input` parsed as `format` and return\n"
    "the result as lines of text, one a result: a node as its locator,\n"
    "a text as itself, a number in its shortest form, a record or list\n"
    "as the query language writes it (`%(x = 1)`); a closing such as\n"
    "`@| json` or `@| table` writes its own lines.\n"
    "The low-level layer; prefer [`loads`] + [`Document`] for typed\n"
    "results."};

PyMethodDef run_file_def = {
    "run_file", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(run_file)), METH_VARARGS | METH_KEYWORDS,
    "run_file(query, path)\n--\n\n"
    "Execute `query` against the file at `path`, inferring the\n"
    "format from the extension; result lines as strings, as with\n"
    "[`run`]. The path takes the options of [`load`]\n"
    "(`data.csv?delimiter=semicolon`)."};

}  // namespace tolvo::py
