#include "python/binding.h"
#include "python/quantity.h"
#include "python/value_bridge.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace tolvo::py {
namespace {

// One interpreter for the whole program, finalised at its end so that a
// leak checker sees only what the tests themselves leave behind.
class Interpreter : public ::testing::Environment {
 public:
  void SetUp() override { Py_Initialize(); }
  void TearDown() override { Py_FinalizeEx(); }
};

const auto* const kInterpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

class Binding : public ::testing::Test {
 protected:
  void TearDown() override { PyErr_Clear(); }
};

// A new reference to the value of a Python expression (an explicit globals
// dict: there is no calling frame to take them from).
PyObject* eval(const char* expr) {
  PyObject* builtins = PyImport_ImportModule("builtins");
  PyObject* globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", builtins);
  PyObject* v = PyObject_CallMethod(builtins, "eval", "sO", expr, globals);
  Py_DECREF(globals);
  Py_DECREF(builtins);
  EXPECT_NE(v, nullptr) << expr;
  return v;
}

struct Raised {
  std::string type;  // empty when nothing was raised
  std::string text;
};

Raised take_error() {
  if (!PyErr_Occurred()) return {};
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  Raised r;
  PyObject* name = PyType_GetName(reinterpret_cast<PyTypeObject*>(type));
  r.type = PyUnicode_AsUTF8AndSize(name, nullptr);
  Py_DECREF(name);
  PyObject* s = PyObject_Str(value);
  r.text = PyUnicode_AsUTF8AndSize(s, nullptr);
  Py_DECREF(s);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(tb);
  return r;
}

struct ArgsCase {
  const char* name;
  std::vector<Param> params;
  const char* args;    // a tuple expression
  const char* kwargs;  // a dict expression, or nullptr
  const char* error;   // nullptr: the arguments match
};

class ParseArguments : public Binding, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(ParseArguments, MatchesOrRefusesWithTheInterpretersWording) {
  const ArgsCase& c = GetParam();
  PyObject* args = eval(c.args);
  PyObject* kwargs = c.kwargs ? eval(c.kwargs) : nullptr;
  std::vector<PyObject*> out(c.params.size());
  bool ok = parse_arguments(c.name, args, kwargs, c.params, out);
  Raised r = take_error();
  if (c.error) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.type, "TypeError");
    EXPECT_EQ(r.text, c.error);
  } else {
    EXPECT_TRUE(ok) << r.text;
  }
  Py_DECREF(args);
  Py_XDECREF(kwargs);
}

const std::vector<Param> kLoads = {{"text", true}, {"format", true}};
const std::vector<Param> kLoad = {{"path", true}, {"format", false}};
const std::vector<Param> kRun = {{"query", true}, {"input", true}, {"format", true}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArguments,
    ::testing::Values(
        ArgsCase{"loads()", kLoads, "('{}', 'json')", nullptr, nullptr},
        ArgsCase{"loads()", kLoads, "('{}',)", "{'format': 'json'}", nullptr},
        ArgsCase{"loads()", kLoads, "('a', 'b', 'c')", nullptr,
                 "loads() takes 2 positional arguments but 3 were given"},
        ArgsCase{"load()", kLoad, "('a', 'b', 'c')", nullptr,
                 "load() takes from 1 to 2 positional arguments but 3 were given"},
        ArgsCase{"now()", {}, "(1,)", nullptr, "now() takes 0 positional arguments but 1 was given"},
        ArgsCase{"loads()", kLoads, "('a',)", "{'fmt': 'json'}",
                 "loads() got an unexpected keyword argument 'fmt'"},
        ArgsCase{"loads()", kLoads, "('a',)", "{'text': 'b', 'format': 'json'}",
                 "loads() got multiple values for argument 'text'"},
        ArgsCase{"run()", kRun, "('q',)", nullptr,
                 "run() missing 2 required positional arguments: 'input' and 'format'"},
        ArgsCase{"run()", kRun, "()", nullptr,
                 "run() missing 3 required positional arguments: 'query', 'input' and 'format'"},
        ArgsCase{"Document.query()", {{"query", true}}, "()", nullptr,
                 "Document.query() missing 1 required positional argument: 'query'"},
        // None given for a required parameter is a value, not an absence.
        ArgsCase{"loads()", kLoads, "(None, None)", nullptr, nullptr}));

TEST_F(Binding, NoneForAnOptionalParameterCountsAsAbsent) {
  PyObject* args = eval("('p', None)");
  std::vector<PyObject*> out(2);
  ASSERT_TRUE(parse_arguments("load()", args, nullptr, kLoad, out));
  EXPECT_NE(out[0], nullptr);
  EXPECT_EQ(out[1], nullptr);
  Py_DECREF(args);
}

TEST_F(Binding, TextArguments) {
  PyObject* five = eval("5");
  EXPECT_FALSE(arg_str(five, "text"));
  Raised r = take_error();
  EXPECT_EQ(r.type, "TypeError");
  EXPECT_EQ(r.text, "argument 'text': 'int' object is not an instance of 'str'");
  EXPECT_FALSE(arg_str(Py_None, "text"));
  EXPECT_EQ(take_error().text, "argument 'text': 'None' is not an instance of 'str'");
  PyObject* s = eval("'caf\\u00e9'");
  EXPECT_EQ(arg_str(s, "text"), "caf\xC3\xA9");
  // A lone surrogate has no UTF-8 form.
  PyObject* bad = eval("'\\ud800'");
  EXPECT_FALSE(arg_str(bad, "text"));
  EXPECT_FALSE(take_error().type.empty());
  Py_DECREF(five);
  Py_DECREF(s);
  Py_DECREF(bad);
}

TEST_F(Binding, FlagAndFloatArguments) {
  EXPECT_EQ(arg_bool(Py_True, "strict"), true);
  EXPECT_EQ(arg_bool(Py_False, "strict"), false);
  PyObject* one = eval("1");
  EXPECT_FALSE(arg_bool(one, "strict"));
  EXPECT_EQ(take_error().text, "argument 'strict': 'int' object is not an instance of 'bool'");
  EXPECT_EQ(arg_float(one, "magnitude"), 1.0);
  PyObject* convertible = eval("type('C', (), {'__float__': lambda self: 2.5})()");
  EXPECT_EQ(arg_float(convertible, "magnitude"), 2.5);
  PyObject* text = eval("'x'");
  EXPECT_FALSE(arg_float(text, "magnitude"));
  Raised r = take_error();
  EXPECT_EQ(r.type, "TypeError");
  EXPECT_TRUE(r.text.starts_with("argument 'magnitude': ")) << r.text;
  Py_DECREF(one);
  Py_DECREF(convertible);
  Py_DECREF(text);
}

TEST_F(Binding, ListsOfTexts) {
  struct Case {
    const char* expr;
    std::vector<std::string> want;
    const char* error;
  } cases[] = {
      {"['a', 'b']", {"a", "b"}, nullptr},
      {"('a', 'b')", {"a", "b"}, nullptr},
      {"[]", {}, nullptr},
      {"'ab'", {}, "argument 'paths': a str cannot be taken apart into a list of texts"},
      {"5", {}, "argument 'paths': 'int' object is not an instance of 'Sequence'"},
      {"{'a': 1}", {}, "argument 'paths': 'dict' object is not an instance of 'Sequence'"},
      {"['a', 1]", {}, "argument 'paths': 'int' object is not an instance of 'str'"},
  };
  for (const Case& c : cases) {
    PyObject* v = eval(c.expr);
    std::optional<std::vector<std::string>> got = extract_str_list(v, "paths");
    Raised r = take_error();
    if (c.error) {
      EXPECT_FALSE(got) << c.expr;
      EXPECT_EQ(r.type, "TypeError") << c.expr;
      EXPECT_EQ(r.text, c.error) << c.expr;
    } else {
      ASSERT_TRUE(got) << c.expr << ": " << r.text;
      EXPECT_EQ(*got, c.want) << c.expr;
    }
    Py_DECREF(v);
  }
}

TEST_F(Binding, ArgumentErrorWrapsOnlyTypeErrorsAndKeepsTheCause) {
  PyErr_SetString(PyExc_ValueError, "bad value");
  argument_error("x");
  Raised r = take_error();
  EXPECT_EQ(r.type, "ValueError");
  EXPECT_EQ(r.text, "bad value");

  PyObject* inner = eval("TypeError('inner')");
  PyObject* cause = eval("KeyError('root')");
  PyException_SetCause(inner, cause);  // steals cause
  PyErr_SetObject(PyExc_TypeError, inner);
  Py_DECREF(inner);
  argument_error("x");
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  ASSERT_NE(value, nullptr);
  PyObject* got_cause = PyException_GetCause(value);
  ASSERT_NE(got_cause, nullptr);
  EXPECT_TRUE(PyObject_IsInstance(got_cause, PyExc_KeyError));
  Py_DECREF(got_cause);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(tb);
}

TEST_F(Binding, ListsReleaseWhatWasConvertedWhenOneConversionFails) {
  PyObject* item = eval("object()");
  Py_ssize_t before = Py_REFCNT(item);
  PyObject* list = make_py_list(3, [item](size_t i) -> PyObject* {
    if (i == 2) {
      PyErr_SetString(PyExc_ValueError, "no form");
      return nullptr;
    }
    Py_INCREF(item);
    return item;
  });
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(take_error().text, "no form");
  EXPECT_EQ(Py_REFCNT(item), before);

  list = make_py_list(2, [item](size_t) {
    Py_INCREF(item);
    return item;
  });
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(PyList_Size(list), 2);
  EXPECT_EQ(PyList_GetItem(list, 1), item);
  Py_DECREF(list);
  EXPECT_EQ(Py_REFCNT(item), before);
  Py_DECREF(item);
}

TEST_F(Binding, InternalFailuresBecomeThePanicException) {
  PyObject* got = call_boundary([]() -> PyObject* { throw std::runtime_error("index out of range"); });
  EXPECT_EQ(got, nullptr);
  ASSERT_TRUE(PyErr_ExceptionMatches(panic_exception_class()));
  // Handlers of ordinary errors do not catch it.
  EXPECT_FALSE(PyErr_ExceptionMatches(PyExc_Exception));
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_BaseException));
  EXPECT_EQ(take_error().text, "index out of range");

  EXPECT_EQ(call_boundary([]() -> PyObject* { throw 7; }), nullptr);
  EXPECT_EQ(take_error().text, "internal failure");
}

TEST_F(Binding, FailuresBecomeExceptionsOnlyWhenRaised) {
  PyFailure f = PyFailure::value_error("parsing JSON: unexpected end");
  EXPECT_FALSE(PyErr_Occurred());
  f.raise();
  Raised r = take_error();
  EXPECT_EQ(r.type, "ValueError");
  EXPECT_EQ(r.text, "parsing JSON: unexpected end");

  PyErr_SetString(PyExc_KeyError, "k");
  PyFailure fetched = PyFailure::fetch();
  EXPECT_FALSE(PyErr_Occurred());
  fetched.raise();
  EXPECT_EQ(take_error().type, "KeyError");
}

TEST_F(Binding, OsErrorsTakeTheSubclassOfTheirNumber) {
  struct Case {
    int error;
    const char* type;
    const char* text;
  } cases[] = {
      {ENOENT, "FileNotFoundError", "No such file or directory (os error 2)"},
      {EACCES, "PermissionError", "Permission denied (os error 13)"},
      {EISDIR, "IsADirectoryError", "Is a directory (os error 21)"},
      {ENOTDIR, "NotADirectoryError", "Not a directory (os error 20)"},
      {EPIPE, "BrokenPipeError", "Broken pipe (os error 32)"},
      {ETIMEDOUT, "TimeoutError", "Connection timed out (os error 110)"},
      {ENOMEM, "MemoryError", "Cannot allocate memory (os error 12)"},
      {EIO, "OSError", "Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    PyFailure::os_error(c.error).raise();
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    // Only the text is given: errno stays unset (MemoryError has none).
    if (PyObject_IsInstance(value, PyExc_OSError) == 1) {
      PyObject* errno_attr = PyObject_GetAttrString(value, "errno");
      EXPECT_EQ(errno_attr, Py_None) << c.text;
      Py_XDECREF(errno_attr);
    }
    PyErr_Restore(type, value, tb);
    Raised r = take_error();
    EXPECT_EQ(r.type, c.type) << c.text;
    EXPECT_EQ(r.text, c.text);
  }
}

int g_releases = 0;

void counting_release(PyObject*) { ++g_releases; }
void throwing_release(PyObject*) { throw std::runtime_error("release failed"); }

void (*g_release)(PyObject*) = counting_release;

void thing_dealloc(PyObject* self) { release_boundary(self, g_release); }

PyType_Slot thing_slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(thing_dealloc)}, {0, nullptr}};
PyType_Spec thing_spec = {"tolvo.Thing", static_cast<int>(sizeof(PyObject)), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
                          thing_slots};

TEST_F(Binding, ClassesFromSpecificationsAndTheirRelease) {
  PyObject* module = PyModule_New("_tolvo");
  PyObject* cls = add_class(module, thing_spec);
  ASSERT_NE(cls, nullptr);
  PyObject* attr = PyObject_GetAttrString(module, "Thing");
  EXPECT_EQ(attr, cls);
  Py_XDECREF(attr);
  PyObject* module_name = PyObject_GetAttrString(cls, "__module__");
  EXPECT_STREQ(PyUnicode_AsUTF8AndSize(module_name, nullptr), "tolvo");
  Py_DECREF(module_name);

  // Python code can neither make instances nor subclass.
  EXPECT_EQ(PyObject_CallNoArgs(cls), nullptr);
  Raised r = take_error();
  EXPECT_EQ(r.type, "TypeError");
  EXPECT_EQ(r.text, "cannot create 'tolvo.Thing' instances");
  PyObject* type_fn = eval("type");
  PyObject* sub = PyObject_CallFunction(type_fn, "s(O){}", "Sub", cls);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(take_error().type, "TypeError");
  Py_DECREF(type_fn);

  auto* type = reinterpret_cast<PyTypeObject*>(cls);
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  g_release = counting_release;
  g_releases = 0;
  PyObject* thing = alloc(type, 0);
  ASSERT_NE(thing, nullptr);
  Py_DECREF(thing);
  EXPECT_EQ(g_releases, 1);

  // A failing release is reported as unraisable and the memory still freed.
  PyObject* sys = PyImport_ImportModule("sys");
  PyObject* seen = PyList_New(0);
  PyObject* append = PyObject_GetAttrString(seen, "append");
  PyObject* old_hook = PyObject_GetAttrString(sys, "unraisablehook");
  PyObject_SetAttrString(sys, "unraisablehook", append);
  g_release = throwing_release;
  thing = alloc(type, 0);
  Py_DECREF(thing);
  EXPECT_FALSE(PyErr_Occurred());
  EXPECT_EQ(PyList_Size(seen), 1);
  PyObject_SetAttrString(sys, "unraisablehook", old_hook);
  Py_DECREF(old_hook);
  Py_DECREF(append);
  Py_DECREF(seen);
  Py_DECREF(sys);
  Py_DECREF(module);
}

// ---- values as Python objects ------------------------------------------------------

class ValueBridge : public Binding {
 protected:
  static void SetUpTestSuite() {
    module_ = PyModule_New("_tolvo");
    ASSERT_TRUE(add_quantity_class(module_));
  }
  static void TearDownTestSuite() { Py_CLEAR(module_); }
  static PyObject* module_;
};
PyObject* ValueBridge::module_ = nullptr;

// The converted value equals the value of the Python expression, and has
// its exact type.
void expect_converts(const Value& value, const char* expected) {
  SCOPED_TRACE(expected);
  PyObject* got = value_to_python(value);
  ASSERT_NE(got, nullptr) << take_error().text;
  std::string code = std::string("(lambda d, q: ") + expected + ")(__import__('datetime'), " +
                     "__import__('sys').modules.get('_tolvo_q'))";
  PyObject* want = eval(code.c_str());
  ASSERT_NE(want, nullptr);
  EXPECT_EQ(Py_TYPE(got), Py_TYPE(want));
  EXPECT_EQ(PyObject_RichCompareBool(got, want, Py_EQ), 1);
  PyObject* r = PyObject_Repr(got);
  PyObject* w = PyObject_Repr(want);
  EXPECT_STREQ(PyUnicode_AsUTF8AndSize(r, nullptr), PyUnicode_AsUTF8AndSize(w, nullptr));
  Py_DECREF(r);
  Py_DECREF(w);
  Py_DECREF(got);
  Py_DECREF(want);
}

Value table(std::optional<std::vector<std::string>> header, std::vector<ValueList> rows) {
  TableBody body;
  body.header = std::move(header);
  body.rows = std::move(rows);
  return Value::make_table(std::move(body));
}

TEST_F(ValueBridge, ScalarsListsRecordsAndTables) {
  using V = Value;
  expect_converts(V::null(), "None");
  expect_converts(V::make_bool(true), "True");
  expect_converts(V::make_int(INT64_MIN), "-9223372036854775808");
  expect_converts(V::make_float(-0.0), "-0.0");
  expect_converts(V::make_float(std::numeric_limits<double>::infinity()), "float('inf')");
  expect_converts(V::make_text("h\u00e9"), "'h\u00e9'");
  expect_converts(V::make_list({V::make_int(1), V::make_list({V::make_text("x")})}), "[1, ['x']]");
  expect_converts(V::make_record({{"a", V::make_int(1)}, {"b", V::make_int(2)}, {"a", V::make_int(3)}}),
                  "{'a': 3, 'b': 2}");
  // The dicts of one list share their keys by field place: names that change place, or a nested
  // record at the same place, still land under their own names.
  expect_converts(V::make_list({V::make_record({{"a", V::make_int(1)}, {"b", V::make_int(2)}}),
                                V::make_record({{"b", V::make_int(3)}, {"a", V::make_int(4)}}),
                                V::make_record({{"a", V::make_record({{"c", V::make_int(5)}})}}),
                                V::make_record({{"a", V::make_int(6)}, {"b", V::make_int(7)}})}),
                  "[{'a': 1, 'b': 2}, {'b': 3, 'a': 4}, {'a': {'c': 5}}, {'a': 6, 'b': 7}]");
  expect_converts(table(std::vector<std::string>{"x", "y"}, {{V::make_int(1), V::make_int(2), V::make_int(3)}}),
                  "[{'x': 1, 'y': 2}]");
  expect_converts(table(std::vector<std::string>{"x", "y", "z"}, {{V::make_int(1)}}), "[{'x': 1}]");
  expect_converts(table(std::nullopt, {{V::make_int(5)}, {V::make_int(6), V::make_int(7)}, {}}), "[5, 6, None]");
  expect_converts(table(std::nullopt, {{V::make_int(5), V::make_int(6)}, {}}), "[[5, 6], []]");
  expect_converts(V::make_period(Period{1714953600, Grain::Day}), "'2024-05-06'");
}

TEST_F(ValueBridge, InstantsAndDurations) {
  using V = Value;
  expect_converts(V::make_instant(Instant{0, 1500, std::nullopt}),
                  "d.datetime(1970, 1, 1, 0, 0, 0, 1, tzinfo=d.timezone.utc)");
  expect_converts(V::make_instant(Instant{0, 1500, 120}),
                  "d.datetime(1970, 1, 1, 2, 0, 0, 1, tzinfo=d.timezone(d.timedelta(hours=2)))");
  expect_converts(V::make_instant(Instant{-1, 999'999'999, -90}),
                  "d.datetime(1969, 12, 31, 22, 29, 59, 999999, tzinfo=d.timezone(-d.timedelta(minutes=90)))");
  expect_converts(V::make_duration(Duration{-2, 500'000'000}), "d.timedelta(seconds=-1.5)");
  expect_converts(V::make_duration(Duration{0, 999}), "d.timedelta(0)");
}

TEST_F(ValueBridge, QuantitiesKeepTheirWrittenForm) {
  PyObject* sys_modules = PyImport_GetModuleDict();
  PyDict_SetItemString(sys_modules, "_tolvo_q", module_);
  using V = Value;
  expect_converts(V::make_quantity(Quantity{1000.0, "m", QuantityWritten{1.0, "km"}}),
                  "q.Quantity(1000, 'm', '1 km')");
  expect_converts(V::make_quantity(Quantity{0.5, "kg", std::nullopt}), "q.Quantity(0.5, 'kg')");
  PyDict_DelItemString(sys_modules, "_tolvo_q");
}

class NamedLibraryValue final : public LibraryObject {
 public:
  std::string describe() const override { return "a corpus"; }
  std::string display_text() const override { return "corpus"; }
};

TEST_F(ValueBridge, FailuresEndTheWholeConversion) {
  Value library = Value::make_library(std::make_shared<NamedLibraryValue>());
  EXPECT_EQ(value_to_python(Value::make_list({Value::make_int(1), library})), nullptr);
  Raised r = take_error();
  EXPECT_EQ(r.type, "TypeError");
  EXPECT_EQ(r.text, "a corpus is a library value of another library");
  // A year past what Python's datetime can hold raises its own error.
  EXPECT_EQ(value_to_python(Value::make_record({{"t", Value::make_instant(Instant{400'000'000'000, 0, 0})}})),
            nullptr);
  EXPECT_FALSE(take_error().type.empty());
}

TEST(QuantityText, NumbersAndQuotedTexts) {
  const std::pair<double, const char*> numbers[] = {
      {1000.0, "1000"}, {1e-7, "0.0000001"}, {1e21, "1000000000000000000000"}, {-0.0, "-0"},
      {0.1, "0.1"},     {-2.5, "-2.5"},       {std::nan(""), "NaN"},        {-1.0 / 0.0, "-inf"},
  };
  for (const auto& [value, text] : numbers) EXPECT_EQ(python_number_text(value), text);
  EXPECT_EQ(quoted_text("a\"b\\c\t\r\n'"), "\"a\\\"b\\\\c\\t\\r\\n'\"");
  EXPECT_EQ(quoted_text(std::string("x\0y", 3)), "\"x\\0y\"");
  // NO-BREAK SPACE, a combining acute accent, a zero-width joiner; the ASCII
  // blank and a plain letter stay.
  EXPECT_EQ(quoted_text("a \u00a0e\u0301\u200d"), "\"a \\u{a0}e\\u{301}\\u{200d}\"");
}

}  // namespace
}  // namespace tolvo::py
