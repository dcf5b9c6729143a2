#include "python/document.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "python/binding.h"
#include "core/value/text.h"
#include "python/query_runs.h"
#include "python/value_bridge.h"

namespace tolvo::py {

namespace {

struct DocumentObject {
    PyObject_HEAD
    DocumentData* data;
    std::uint64_t owner;
};

PyObject* document_class = nullptr;

DocumentObject* as_document(PyObject* self) { return reinterpret_cast<DocumentObject*>(self); }

// The calling thread's identity: a number drawn once per thread from a counter. The C library
// gives a new thread the id of one that has ended, so its ids cannot tell the two apart.
std::uint64_t thread_serial() {
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
    return serial;
}

// Documents dropped on a thread other than their own wait here until that thread calls into the
// module again and frees them, or, once it has ended and can no longer touch them, until any
// thread does. Kept for the whole process: a thread may end after static destruction began.
struct HandedBack {
    std::mutex lock;
    std::unordered_map<std::uint64_t, std::vector<DocumentData*>> waiting;  // by owning thread
    std::unordered_set<std::uint64_t> ended;                                // owners that have ended
    std::vector<DocumentData*> orphans;                                     // of ended owners
    std::atomic<std::size_t> count{0};                                      // waiting and orphans
};

HandedBack& handed_back() {
    static HandedBack* const queue = new HandedBack;
    return *queue;
}

// Made on a thread when it first makes a document; its end hands what waits for the thread to
// whichever thread calls next, without freeing anything itself: the thread no longer holds the
// interpreter then, and another thread may be inside the module.
struct OwnerEnd {
    std::uint64_t serial = 0;
    ~OwnerEnd() {
        HandedBack& queue = handed_back();
        std::lock_guard<std::mutex> held(queue.lock);
        queue.ended.insert(serial);
        if (const auto found = queue.waiting.find(serial); found != queue.waiting.end()) {
            queue.orphans.insert(queue.orphans.end(), found->second.begin(), found->second.end());
            queue.waiting.erase(found);
        }
    }
};

void note_owner() {
    thread_local OwnerEnd end{thread_serial()};
    (void)end;
}

void release_document(PyObject* self) {
    DocumentObject* d = as_document(self);
    if (d->owner == thread_serial()) {
        delete d->data;
        free_documents_handed_back();
        return;
    }
    // The adapter may not be touched here while its thread may still use it: it waits for it.
    PyErr_SetString(PyExc_RuntimeError, "_tolvo::Document is unsendable, but is being dropped on another thread");
    PyErr_WriteUnraisable(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    HandedBack& queue = handed_back();
    {
        std::lock_guard<std::mutex> held(queue.lock);
        if (!queue.ended.contains(d->owner)) {
            queue.waiting[d->owner].push_back(d->data);
            queue.count.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    // Its thread has ended: nothing else can reach it.
    delete d->data;
}

void document_dealloc(PyObject* self) { release_boundary(self, release_document); }

PyObject* document_repr(PyObject* self) {
    return call_boundary([self]() -> PyObject* {
        const DocumentData* data = extract_document(self);
        if (!data) return nullptr;
        return new_str("<tolvo.Document format='" + data->format + "'>");
    });
}

PyObject* get_format(PyObject* self, void*) {
    return call_boundary([self]() -> PyObject* {
        const DocumentData* data = extract_document(self);
        if (!data) return nullptr;
        return new_str(data->format);
    });
}

// The arguments of every query method: `query` and `budget=None`, converted
// before the document is borrowed.
struct QueryArguments {
    std::string query;
    std::optional<std::string> budget;
};

std::optional<QueryArguments> query_arguments(const char* method, PyObject* args, PyObject* kwargs) {
    static constexpr Param params[] = {{"query", true}, {"budget", false}};
    PyObject* given[2];
    if (!parse_arguments(method, args, kwargs, params, given)) return std::nullopt;
    QueryArguments out;
    std::optional<std::string> query = arg_str(given[0], "query");
    if (!query) return std::nullopt;
    out.query = std::move(*query);
    if (given[1]) {
        out.budget = arg_str(given[1], "budget");
        if (!out.budget) return std::nullopt;
    }
    return out;
}

PyObject* document_plan(PyObject* self, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        std::optional<QueryArguments> a = query_arguments("Document.plan()", args, kwargs);
        if (!a) return nullptr;
        const DocumentData* data = extract_document(self);
        if (!data) return nullptr;
        std::expected<std::string, PyFailure> payload = plan_document(*data->adapter, a->query, a->budget);
        if (!payload) {
            payload.error().raise();
            return nullptr;
        }
        return new_str(*payload);
    });
}

// Runs the query of a query method, priced first against the budget when
// there is one; a ValueError with the error text on failure.
std::optional<RunEntryResult> run_with_budget(const DocumentData& data, const QueryArguments& a,
                                              const ValueSink* sink = nullptr) {
    std::expected<RunEntryResult, PyFailure> result = run_document(*data.adapter, a.query, a.budget, sink);
    if (!result) {
        result.error().raise();
        return std::nullopt;
    }
    return std::move(*result);
}

PyObject* document_nodes(PyObject* self, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        std::optional<QueryArguments> a = query_arguments("Document.nodes()", args, kwargs);
        if (!a) return nullptr;
        const DocumentData* data = extract_document(self);
        if (!data) return nullptr;
        std::optional<RunEntryResult> result = run_with_budget(*data, *a);
        if (!result) return nullptr;
        const auto* nodes = std::get_if<std::vector<NodeId>>(&*result);
        if (!nodes) {
            PyFailure::type_error("nodes() expects a node result; the query projected values (use values())").raise();
            return nullptr;
        }
        NodeTexts texts(*data->adapter);
        return make_py_list(nodes->size(), [&](std::size_t i) { return new_str(texts((*nodes)[i])); });
    });
}

// The items of a run as Python objects: values through the value bridge,
// nodes as their node texts.
// Values are converted as the run hands them over, so that a large answer is
// not held twice; those of the result follow.
PyObject* run_to_python(const DocumentData& data, const QueryArguments& a) {
    PyValueList built;
    const ValueSink sink = [&built](const Value& value) { built.append(value); };
    std::optional<RunEntryResult> result = run_with_budget(data, a, &sink);
    if (!result) return nullptr;
    if (const auto* nodes = std::get_if<std::vector<NodeId>>(&*result)) {
        NodeTexts texts(*data.adapter);
        return make_py_list(nodes->size(), [&](std::size_t i) { return new_str(texts((*nodes)[i])); });
    }
    for (const Value& value : std::get<ValueList>(*result)) sink(value);
    return built.take();
}

PyObject* document_values(PyObject* self, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        std::optional<QueryArguments> a = query_arguments("Document.values()", args, kwargs);
        if (!a) return nullptr;
        const DocumentData* data = extract_document(self);
        if (!data) return nullptr;
        return run_to_python(*data, *a);
    });
}

PyObject* document_value(PyObject* self, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        std::optional<QueryArguments> a = query_arguments("Document.value()", args, kwargs);
        if (!a) return nullptr;
        const DocumentData* data = extract_document(self);
        if (!data) return nullptr;
        PyObject* items = run_to_python(*data, *a);
        if (!items) return nullptr;
        const Py_ssize_t count = PyList_Size(items);
        if (count > 1) {
            Py_DECREF(items);
            PyFailure::value_error("query returned " + std::to_string(count) + " values; use values() for streams")
                .raise();
            return nullptr;
        }
        PyObject* one = count == 1 ? PyList_GetItem(items, 0) : Py_None;
        Py_INCREF(one);
        Py_DECREF(items);
        return one;
    });
}

PyObject* document_records(PyObject* self, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        std::optional<QueryArguments> a = query_arguments("Document.records()", args, kwargs);
        if (!a) return nullptr;
        const DocumentData* data = extract_document(self);
        if (!data) return nullptr;
        // Records are converted as the run hands them over; the first value that is none
        // fails the call once the run has succeeded.
        PyValueList built;
        std::optional<std::string> not_record;
        const ValueSink sink = [&](const Value& value) {
            if (not_record) return;
            if (value.is_record()) built.append(value);
            else not_record = value_display(value);
        };
        std::optional<RunEntryResult> result = run_with_budget(*data, *a, &sink);
        if (!result) return nullptr;
        const auto* values = std::get_if<ValueList>(&*result);
        if (!values) {
            PyFailure::type_error("records() expects record results; the query returned nodes").raise();
            return nullptr;
        }
        for (const Value& value : *values) sink(value);
        if (not_record) {
            PyFailure::type_error("records() expects record results (rec(...)); got " + *not_record).raise();
            return nullptr;
        }
        return built.take();
    });
}

PyObject* document_table(PyObject* self, PyObject* args, PyObject* kwargs) {
    return call_boundary([&]() -> PyObject* {
        std::optional<QueryArguments> a = query_arguments("Document.table()", args, kwargs);
        if (!a) return nullptr;
        const DocumentData* data = extract_document(self);
        if (!data) return nullptr;
        std::expected<TableResult, PyFailure> table = run_table(*data->adapter, a->query, a->budget);
        if (!table) {
            table.error().raise();
            return nullptr;
        }
        PyObject* rows = values_to_python(table->rows);
        if (!rows) return nullptr;
        PyObject* text = new_str(table->text);
        PyObject* html = text ? new_str(table->html) : nullptr;
        if (!html) {
            Py_DECREF(rows);
            Py_XDECREF(text);
            return nullptr;
        }
        PyObject* triple = PyTuple_Pack(3, rows, text, html);
        Py_DECREF(rows);
        Py_DECREF(text);
        Py_DECREF(html);
        return triple;
    });
}

PyMethodDef document_methods[] = {
    {"plan", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_plan)), METH_VARARGS | METH_KEYWORDS,
     "plan(query, budget=None)\n--\n\n"
     "Price `query` before it runs: its static plan as the\n"
     "`tolvo/plan` lusp payload \u2014 per step the nodes and bytes it\n"
     "may reach as ranges (`nodes-min`, `nodes-max`, \u2026), from the\n"
     "document's own estimate. With `budget`, the estimators stop\n"
     "counting at the budget's cap, as `values(..., budget=)` does\n"
     "before refusing."},
    {"table", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_table)),
     METH_VARARGS | METH_KEYWORDS,
     "table(query, budget=None)\n--\n\n"
     "Run a query whose closing command is `@| table` and return\n"
     "`(rows, text, html)`: the rows as typed values (records as\n"
     "dicts; a document's own table as its rows' records), the\n"
     "text grid (the lines `run` gives for it), and the HTML grid every\n"
     "browser host renders (dress it with `tolvo.TABLE_CSS`).\n"
     "A page's `table` element gives its rows as records under its\n"
     "header's names, or \"1\", \"2\", ... without one, spans filled in.\n"
     "Raises `ValueError` when the query does not close in\n"
     "`@| table`, when `budget` refuses it, or when a table holds\n"
     "another table beside its rows."},
    {"value", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_value)),
     METH_VARARGS | METH_KEYWORDS,
     "value(query, budget=None)\n--\n\n"
     "Execute `query` expecting at most one value: the typed\n"
     "value, or None when the result is empty. More than one\n"
     "value raises `ValueError` \u2014 use `values` for streams."},
    {"values", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_values)),
     METH_VARARGS | METH_KEYWORDS,
     "values(query, budget=None)\n--\n\n"
     "Execute `query` and return its values, typed: ints, floats,\n"
     "strings, None, datetimes, timedeltas, Quantity, dicts for\n"
     "records, lists. A node result renders as pointer/locator\n"
     "strings.\n\n"
     "`budget` (e.g. \"nodes=1M,bytes=2GiB,strict\") prices the\n"
     "query first and raises `ValueError` when its plan passes the\n"
     "bound, before anything is read."},
    {"records", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_records)),
     METH_VARARGS | METH_KEYWORDS,
     "records(query, budget=None)\n--\n\n"
     "Execute `query` expecting record results: a list of dicts.\n"
     "A non-record value raises `TypeError`."},
    {"nodes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(document_nodes)),
     METH_VARARGS | METH_KEYWORDS,
     "nodes(query, budget=None)\n--\n\n"
     "Execute `query` expecting a node result: the matched nodes'\n"
     "pointers/locators. A value result raises `TypeError`."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef document_getset[] = {
    {"format", get_format, nullptr, "The format this document was parsed as.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char kDocumentDoc[] =
    "A parsed document: parse once with [`loads`] / [`load`], query\n"
    "many times. Query errors raise `ValueError`.\n"
    "\n"
    "`unsendable`: the HTML adapter's DOM is not thread-safe, so a\n"
    "Document is bound to the thread that created it.";

PyType_Slot document_slots[] = {
    {Py_tp_doc, const_cast<char*>(kDocumentDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(document_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_methods, document_methods},
    {Py_tp_getset, document_getset},
    {0, nullptr},
};

PyType_Spec document_spec = {
    "tolvo.Document",
    sizeof(DocumentObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    document_slots,
};

}  // namespace

void free_documents_handed_back() {
    HandedBack& queue = handed_back();
    if (queue.count.load(std::memory_order_relaxed) == 0) return;
    std::vector<DocumentData*> freed;
    {
        std::lock_guard<std::mutex> held(queue.lock);
        freed = std::move(queue.orphans);
        queue.orphans.clear();
        if (const auto found = queue.waiting.find(thread_serial()); found != queue.waiting.end()) {
            freed.insert(freed.end(), found->second.begin(), found->second.end());
            queue.waiting.erase(found);
        }
        queue.count.fetch_sub(freed.size(), std::memory_order_relaxed);
    }
    for (DocumentData* data : freed) delete data;
}

bool add_document_class(PyObject* module) {
    PyObject* cls = add_class(module, document_spec);
    if (!cls) return false;
    if (!document_class) {
        Py_INCREF(cls);
        document_class = cls;
    }
    return true;
}

PyObject* create_document(std::unique_ptr<Adapter> adapter, std::string format) {
    if (!document_class) {
        PyErr_SetString(PyExc_RuntimeError, "the Document class is not made yet");
        return nullptr;
    }
    auto* type = reinterpret_cast<PyTypeObject*>(document_class);
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* self = alloc(type, 0);
    if (!self) return nullptr;
    as_document(self)->data = new DocumentData{std::move(format), std::move(adapter)};
    as_document(self)->owner = thread_serial();
    note_owner();
    return self;
}

const DocumentData* extract_document(PyObject* self) {
    if (!document_class || !PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(document_class))) {
        PyFailure::type_error(type_check_message(self, "Document")).raise();
        return nullptr;
    }
    const DocumentObject* d = as_document(self);
    const std::uint64_t here = thread_serial();
    if (d->owner != here) {
        PyObject* panic = panic_exception_class();
        if (panic) {
            const std::string text = "assertion `left == right` failed: _tolvo::Document is unsendable, but sent to "
                                     "another thread\n  left: " + std::to_string(here) + "\n right: " +
                                     std::to_string(d->owner);
            PyErr_SetString(panic, text.c_str());
        }
        return nullptr;
    }
    return d->data;
}

}  // namespace tolvo::py
