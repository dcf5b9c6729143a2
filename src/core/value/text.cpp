#include "core/value/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <new>
#include <optional>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/io/read_file.h"
#include "core/value/json_lines.h"

namespace tolvo {

namespace {

// A finite float is at most this long (a sign, 17 digits, a point, four zeros or an exponent).
constexpr std::size_t kFloatBound = 32;
// An integer is at most this long (a sign and 19 digits).
constexpr std::size_t kIntBound = 20;

// Writes a finite float at `p`, which has room for kFloatBound bytes: its shortest digits that
// read back, positional when their decimal exponent lies in -4 to 15, else in the exponent form
// (a sign and at least two digits of exponent, as to_chars writes it). That exponent lies in
// -4 to 15 exactly when the float's magnitude lies from the float nearest 1e-4 to below the one
// nearest 1e16, so the magnitude chooses the form.
char* write_float(double f, char* p) {
  const double magnitude = std::fabs(f);
  const bool positional = f == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
  return std::to_chars(p, p + kFloatBound, f, positional ? std::chars_format::fixed : std::chars_format::scientific)
      .ptr;
}

char* write_int(std::int64_t n, char* p) { return std::to_chars(p, p + kIntBound, n).ptr; }

}  // namespace

std::string format_float(double f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  char buf[kFloatBound];
  return std::string(buf, write_float(f, buf));
}

namespace {

void append_float(double f, std::string& out) {
  if (!std::isfinite(f)) {
    out += format_float(f);
    return;
  }
  char buf[kFloatBound];
  out.append(buf, write_float(f, buf));
}

void append_int(std::int64_t n, std::string& out) {
  char digits[kIntBound];
  out.append(digits, write_int(n, digits));
}

}  // namespace

std::string format_float_plain(double f) {
  if (!std::isfinite(f)) return format_float(f);
  // The fixed form of to_chars writes the exact binary expansion of a large
  // float (1e23 as 99999999999999991611392); start from the shortest digits
  // that read back and place them, padding with zeros.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  bool negative_exp = exp_text.front() == '-';
  exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  if (negative_exp) exponent = -exponent;
  // The first digit stands at decimal place `exponent`.
  const int whole = exponent + 1;  // digits before the point
  if (whole <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-whole), '0');
    out += digits;
  } else if (static_cast<size_t>(whole) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(whole) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(whole));
    out += '.';
    out.append(digits, static_cast<size_t>(whole), std::string::npos);
  }
  return out;
}

std::string quote_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '"' || c == '\\' || (c == '$' && next == '{') || (c == '(' && next == ',')) out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

bool text_is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool name_start(UChar32 c) { return c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

bool name_continue(UChar32 c) {
  if (name_start(c)) return true;
  int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool bare_name(std::string_view name) {
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  int32_t len = static_cast<int32_t>(name.size());
  if (name.size() > static_cast<size_t>(INT32_MAX)) return false;
  int32_t i = 0;
  bool first = true;
  while (i < len) {
    UChar32 c;
    U8_NEXT(s, i, len, c);
    if (c < 0) return false;  // not valid UTF-8
    if (first ? !name_start(c) : !name_continue(c)) return false;
    first = false;
  }
  return !first;
}

}  // namespace

std::string render_name(std::string_view name) {
  if (name.size() >= 2 && name[0] == '.') {
    bool digits = true;
    for (char c : name.substr(1)) digits = digits && text_is_ascii_digit(c);
    if (digits) return std::string(name);
  }
  if (name.empty()) return "\"\"";
  if (bare_name(name)) return std::string(name);
  return quote_string(name);
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// Whether one of the eight bytes of `word` is a control character, '"' or '\', the bytes a JSON
// string escapes. Each test is exact for the word as a whole, which is all that is asked.
inline bool word_needs_escape(std::uint64_t word) {
  const std::uint64_t quote = word ^ (kEveryByte * '"');
  const std::uint64_t backslash = word ^ (kEveryByte * '\\');
  const std::uint64_t control = (word - kEveryByte * 0x20) & ~word;
  const std::uint64_t quotes = (quote - kEveryByte) & ~quote;
  const std::uint64_t backslashes = (backslash - kEveryByte) & ~backslash;
  return ((control | quotes | backslashes) & (kEveryByte * 0x80)) != 0;
}

inline bool byte_needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Writes the escape of a byte that needs one at `p`, returning the end: at most six bytes.
char* write_escape(unsigned char c, char* p) {
  static constexpr char hex[] = "0123456789abcdef";
  *p++ = '\\';
  switch (c) {
    case '"': *p++ = '"'; return p;
    case '\\': *p++ = '\\'; return p;
    case '\n': *p++ = 'n'; return p;
    case '\r': *p++ = 'r'; return p;
    case '\t': *p++ = 't'; return p;
    default:
      *p++ = 'u';
      *p++ = '0';
      *p++ = '0';
      *p++ = hex[c >> 4];
      *p++ = hex[c & 15];
      return p;
  }
}

void append_escape(unsigned char c, std::string& out) {
  char escaped[6];
  out.append(escaped, write_escape(c, escaped));
}

// The most bytes a text takes as a JSON string literal: each byte may be escaped in six.
constexpr std::size_t json_string_bound(std::size_t size) { return 6 * size + 2; }

// A text up to this long is written into room made for its longest literal (six times its size);
// a longer one is appended in runs, so that its room is about its own size.
constexpr std::size_t kBoundedText = 4096;
// A record of scalars is written into room made for its longest JSON only up to this much room;
// above it, its parts are appended one by one, so that the room asked for stays near its size.
constexpr std::size_t kBoundedRecord = 64 * 1024;

// Writes the text as a JSON string literal at `p`, which has room for `json_string_bound` of its
// size, returning the end. Words that need no escape are copied whole.
char* write_json_string(std::string_view text, char* p) {
  *p++ = '"';
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (!word_needs_escape(word)) {
      std::memcpy(p, &word, sizeof word);
      p += 8;
      continue;
    }
    for (std::size_t j = i; j < i + 8; ++j) {
      const auto c = static_cast<unsigned char>(data[j]);
      if (byte_needs_escape(c)) p = write_escape(c, p);
      else *p++ = static_cast<char>(c);
    }
  }
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (byte_needs_escape(c)) p = write_escape(c, p);
    else *p++ = static_cast<char>(c);
  }
  *p++ = '"';
  return p;
}

// Appends the literal in runs of bytes that need no escape, making room for the text unescaped.
// Most texts need no escape at all: they are scanned a word at a time and appended whole.
void append_json_string_runs(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      if (!word_needs_escape(word)) {
        i += 8;
        continue;
      }
    }
    const std::size_t end = std::min(size, i + 8);
    for (; i < end; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (!byte_needs_escape(c)) continue;
      out.append(data + run, i - run);
      run = i + 1;
      append_escape(c, out);
    }
  }
  out.append(data + run, size - run);
  out += '"';
}

}  // namespace

void append_json_string(std::string_view text, std::string& out) {
  if (text.size() > kBoundedText) return append_json_string_runs(text, out);
  const std::size_t start = out.size();
  out.resize_and_overwrite(start + json_string_bound(text.size()), [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write_json_string(text, data + start) - data);
  });
}

// A literal of its own is appended in runs: its text is given room for the unescaped bytes once,
// not for six times their number.
std::string json_string(std::string_view text) {
  std::string out;
  append_json_string_runs(text, out);
  return out;
}

namespace {

enum class Form { Display, Literal, Json };

bool append_flat_json(const Value& value, std::string& out);

// Writes a value by an explicit work stack instead of recursion, so that a
// deeply nested value cannot exhaust the call stack. A task is a value to
// write in a form, or a text to append as it is.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void run(const Value& root, Form form) {
    push(root, form);
    drain();
  }

  // The literal of a table, one part per line when `lines` is set.
  void run_table(const TableBody& t, bool lines) {
    table(t, lines);
    drain();
  }

 private:
  void drain() {
    while (!tasks_.empty()) {
      Task t = std::move(tasks_.back());
      tasks_.pop_back();
      if (t.value) write(*t.value, t.form);
      else out_ += t.text;
    }
  }

  // A value to write in a form, or (without a value) a text to append.
  struct Task {
    const Value* value = nullptr;
    std::string text;
    Form form = Form::Display;
  };

  // Tasks are pushed in reverse; `Seq` gathers them in writing order first.
  struct Seq {
    std::vector<Task> tasks;
    void lit(std::string_view s) { tasks.push_back({nullptr, std::string(s), Form::Display}); }
    void text(std::string s) { tasks.push_back({nullptr, std::move(s), Form::Display}); }
    void value(const Value& v, Form f) { tasks.push_back({&v, {}, f}); }
  };

  void push(const Value& v, Form f) { tasks_.push_back({&v, {}, f}); }
  void schedule(Seq& seq) {
    for (auto it = seq.tasks.rbegin(); it != seq.tasks.rend(); ++it) tasks_.push_back(std::move(*it));
  }
  // Keeps a value made while writing alive until the writing ends.
  const Value& keep(Value v) { return kept_.emplace_front(std::move(v)); }

  void write(const Value& v, Form form) {
    switch (form) {
      case Form::Display: return display(v);
      case Form::Literal: return literal(v);
      case Form::Json: return json(v);
    }
  }

  void scalar_display(const Value& v) {
    switch (v.kind()) {
      case ValueKind::Null: return;
      case ValueKind::Bool: out_ += v.as_bool() ? "true" : "false"; return;
      case ValueKind::Int: append_int(v.as_int(), out_); return;
      case ValueKind::Float: out_ += format_float(v.as_float()); return;
      case ValueKind::Text: out_ += v.as_text(); return;
      case ValueKind::Instant: {
        const Instant& i = v.as_instant();
        out_ += format_instant(i.secs, i.nanos, i.offset);
        return;
      }
      case ValueKind::Duration:
        out_ += format_duration(v.as_duration().secs, v.as_duration().nanos);
        return;
      case ValueKind::Period: out_ += format_at_grain(v.as_period()); return;
      case ValueKind::Quantity: {
        const Quantity& q = v.as_quantity();
        if (q.written) {
          out_ += format_float(q.written->number);
          out_ += ' ';
          out_ += q.written->unit;
        } else {
          out_ += format_float(q.magnitude);
          out_ += ' ';
          out_ += q.unit;
        }
        return;
      }
      case ValueKind::Library: out_ += v.as_library().display_text(); return;
      default: return;
    }
  }

  void display(const Value& v) {
    switch (v.kind()) {
      case ValueKind::List: {
        Seq seq;
        const ValueList& items = v.as_list();
        for (size_t i = 0; i < items.size(); ++i) {
          if (i) seq.lit(", ");
          seq.value(items[i], Form::Display);
        }
        schedule(seq);
        return;
      }
      case ValueKind::Record:
      case ValueKind::Table: return literal(v);
      default: return scalar_display(v);
    }
  }

  static bool records_table(const ValueList& items) {
    if (items.size() < 2) return false;
    const Record* first = items[0].if_record();
    if (!first || first->empty()) return false;
    for (const Value& item : items) {
      const Record* r = item.if_record();
      if (!r || r->size() != first->size()) return false;
      for (size_t i = 0; i < r->size(); ++i)
        if ((*r)[i].name != (*first)[i].name) return false;
    }
    return true;
  }

  void table_parts(const TableBody& t, std::string_view separator) {
    Seq seq;
    seq.lit("#(");
    bool any = false;
    if (t.header) {
      std::string head = "@(";
      for (size_t i = 0; i < t.header->size(); ++i) {
        if (i) head += "; ";
        head += render_name((*t.header)[i]);
      }
      head += ')';
      seq.text(std::move(head));
      any = true;
    }
    for (const ValueList& row : t.rows) {
      if (any) seq.lit(separator);
      any = true;
      seq.lit("%(");
      for (size_t i = 0; i < row.size(); ++i) {
        if (i) seq.lit("; ");
        seq.value(row[i], Form::Literal);
      }
      seq.lit(")");
    }
    seq.lit(")");
    schedule(seq);
  }

  void table(const TableBody& t, bool lines) {
    size_t parts = t.rows.size() + (t.header ? 1 : 0);
    table_parts(t, lines && parts >= 2 ? std::string_view(";\n  ") : std::string_view("; "));
  }

  void literal(const Value& v) {
    switch (v.kind()) {
      case ValueKind::Null: out_ += "null"; return;
      case ValueKind::Text: out_ += quote_string(v.as_text()); return;
      case ValueKind::Record: {
        Seq seq;
        seq.lit("%(");
        const Record& rec = v.as_record();
        for (size_t i = 0; i < rec.size(); ++i) {
          if (i) seq.lit("; ");
          seq.text(render_name(rec[i].name) + " = ");
          seq.value(rec[i].value, Form::Literal);
        }
        seq.lit(")");
        schedule(seq);
        return;
      }
      case ValueKind::List: {
        const ValueList& items = v.as_list();
        Seq seq;
        if (records_table(items)) {
          const Record& first = items[0].as_record();
          std::string head = "@%(@(";
          for (size_t i = 0; i < first.size(); ++i) {
            if (i) head += "; ";
            head += render_name(first[i].name);
          }
          head += ")";
          seq.text(std::move(head));
          for (const Value& item : items) {
            seq.lit("; %(");
            const Record& rec = item.as_record();
            for (size_t i = 0; i < rec.size(); ++i) {
              if (i) seq.lit("; ");
              seq.value(rec[i].value, Form::Literal);
            }
            seq.lit(")");
          }
          seq.lit(")");
        } else {
          seq.lit("@(");
          for (size_t i = 0; i < items.size(); ++i) {
            if (i) seq.lit("; ");
            seq.value(items[i], Form::Literal);
          }
          seq.lit(")");
        }
        schedule(seq);
        return;
      }
      case ValueKind::Table: return table(v.as_table(), false);
      default: return scalar_display(v);
    }
  }

  // A scalar, or a record or list of scalars, is written at once; a value holding others is
  // written by tasks, so that its depth takes no call stack.
  void json(const Value& v) {
    if (append_flat_json(v, out_)) return;
    switch (v.kind()) {
      case ValueKind::List: {
        Seq seq;
        seq.lit("[");
        const ValueList& items = v.as_list();
        for (size_t i = 0; i < items.size(); ++i) {
          if (i) seq.lit(", ");
          seq.value(items[i], Form::Json);
        }
        seq.lit("]");
        schedule(seq);
        return;
      }
      case ValueKind::Record: {
        Seq seq;
        seq.lit("{");
        const Record& rec = v.as_record();
        for (size_t i = 0; i < rec.size(); ++i) {
          if (i) seq.lit(", ");
          std::string name;
          append_json_string(rec[i].name, name);
          name += ": ";
          seq.text(std::move(name));
          seq.value(rec[i].value, Form::Json);
        }
        seq.lit("}");
        schedule(seq);
        return;
      }
      case ValueKind::Table: return push(keep(list_value_from_slice(v.as_table())), Form::Json);
      case ValueKind::Library: {
        const LibraryObject& lib = v.as_library();
        if (std::optional<Value> plain = lib.plain_value())
          return push(keep(std::move(*plain)), Form::Json);
        append_json_string(lib.display_text(), out_);
        return;
      }
      default: return;  // written by append_flat_json
    }
  }

  std::string& out_;
  std::vector<Task> tasks_;
  std::forward_list<Value> kept_;
};

std::string run_writer(const Value& v, Form form) {
  std::string out;
  Writer(out).run(v, form);
  return out;
}

}  // namespace

namespace {

// The kinds whose display is their own text: written here without a writer.
bool plain_display(const Value& value, std::string& out) {
  switch (value.kind()) {
    case ValueKind::Null: return true;
    case ValueKind::Bool: out += value.as_bool() ? "true" : "false"; return true;
    case ValueKind::Int: append_int(value.as_int(), out); return true;
    case ValueKind::Text: out += value.as_text(); return true;
    default: return false;
  }
}

}  // namespace

void value_display(const Value& value, std::string& out) {
  if (!plain_display(value, out)) Writer(out).run(value, Form::Display);
}

std::string value_display(const Value& value) {
  std::string out;
  value_display(value, out);
  return out;
}

std::string value_literal(const Value& value) { return run_writer(value, Form::Literal); }


namespace {

// The JSON of a value that is no list, record, table or library value, as the writer gives it;
// false (nothing written) for those.
bool append_scalar_json(const Value& value, std::string& out) {
  switch (value.kind()) {
    case ValueKind::Null: out += "null"; return true;
    case ValueKind::Bool: out += value.as_bool() ? "true" : "false"; return true;
    case ValueKind::Int: append_int(value.as_int(), out); return true;
    case ValueKind::Float:
      if (std::isfinite(value.as_float())) append_float(value.as_float(), out);
      else out += "null";
      return true;
    case ValueKind::Text: append_json_string(value.as_text(), out); return true;
    case ValueKind::List:
    case ValueKind::Record:
    case ValueKind::Table:
    case ValueKind::Library: return false;
    default: {
      std::string text;
      value_display(value, text);
      append_json_string(text, out);
      return true;
    }
  }
}

[[gnu::always_inline]] inline bool scalar_kind(const Value& value) {
  switch (value.kind()) {
    case ValueKind::List:
    case ValueKind::Record:
    case ValueKind::Table:
    case ValueKind::Library: return false;
    default: return true;
  }
}

// The most bytes a scalar takes as JSON written in place by `write_scalar_json`; none for the
// kinds written otherwise, and for a long text.
[[gnu::always_inline]] inline std::optional<std::size_t> scalar_json_bound(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null:
    case ValueKind::Bool: return 5;
    case ValueKind::Int: return kIntBound;
    case ValueKind::Float: return kFloatBound;
    case ValueKind::Text:
      if (value.as_text().size() > kBoundedText) return std::nullopt;
      return json_string_bound(value.as_text().size());
    default: return std::nullopt;
  }
}

// Writes a scalar that has a `scalar_json_bound` at `p`, with that much room; returns the end.
char* write_scalar_json(const Value& value, char* p) {
  const auto word = [&p](std::string_view w) {
    std::memcpy(p, w.data(), w.size());
    return p + w.size();
  };
  switch (value.kind()) {
    case ValueKind::Bool: return word(value.as_bool() ? "true" : "false");
    case ValueKind::Int: return write_int(value.as_int(), p);
    case ValueKind::Float: return std::isfinite(value.as_float()) ? write_float(value.as_float(), p) : word("null");
    case ValueKind::Text: return write_json_string(value.as_text(), p);
    default: return word("null");
  }
}

// The most bytes a record of scalars takes as JSON written in place; none when a field is of
// a kind written otherwise, a name or text is long, or the whole could take above kBoundedRecord.
std::optional<std::size_t> record_json_bound(const Record& record) {
  std::size_t bound = 2;
  for (const RecordEntry& entry : record) {
    if (entry.name.size() > kBoundedText) return std::nullopt;
    const std::optional<std::size_t> value = scalar_json_bound(entry.value);
    if (!value) return std::nullopt;
    bound += json_string_bound(entry.name.size()) + 4 + *value;
    if (bound > kBoundedRecord) return std::nullopt;
  }
  return bound;
}

// Writes the record as `append_flat_json` does, into `record_json_bound` bytes at `p`.
char* write_record_json(const Record& record, char* p) {
  *p++ = '{';
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (i) {
      *p++ = ',';
      *p++ = ' ';
    }
    p = write_json_string(record[i].name, p);
    *p++ = ':';
    *p++ = ' ';
    p = write_scalar_json(record[i].value, p);
  }
  *p++ = '}';
  return p;
}

// A scalar, or a record or list of scalars (the common row), written without the writer and its
// work stack; false, with nothing written, for any other value. A record of plain scalars is
// written into room made for it at once.
bool append_flat_json(const Value& value, std::string& out) {
  if (append_scalar_json(value, out)) return true;
  if (const Record* record = value.if_record()) {
    if (const std::optional<std::size_t> bound = record_json_bound(*record)) {
      const std::size_t start = out.size();
      out.resize_and_overwrite(start + *bound, [&](char* data, std::size_t) {
        return static_cast<std::size_t>(write_record_json(*record, data + start) - data);
      });
      return true;
    }
    for (const RecordEntry& entry : *record)
      if (!scalar_kind(entry.value)) return false;
    out += '{';
    for (std::size_t i = 0; i < record->size(); ++i) {
      if (i) out += ", ";
      append_json_string((*record)[i].name, out);
      out += ": ";
      append_scalar_json((*record)[i].value, out);
    }
    out += '}';
    return true;
  }
  if (const ValueList* items = value.if_list()) {
    if (!std::all_of(items->begin(), items->end(), scalar_kind)) return false;
    out += '[';
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i) out += ", ";
      append_scalar_json((*items)[i], out);
    }
    out += ']';
    return true;
  }
  return false;
}

}  // namespace

namespace {

// Values nested this deep are written by the writer, whose work stack takes any depth; those
// above it are written here, each part as it is reached.
constexpr unsigned kDirectDepth = 64;

void write_nested_json(const Value& value, std::string& out, unsigned depth) {
  if (append_flat_json(value, out)) return;
  if (depth >= kDirectDepth) {
    Writer(out).run(value, Form::Json);
    return;
  }
  switch (value.kind()) {
    case ValueKind::Record: {
      const Record& record = value.as_record();
      out += '{';
      for (std::size_t i = 0; i < record.size(); ++i) {
        if (i) out += ", ";
        append_json_string(record[i].name, out);
        out += ": ";
        write_nested_json(record[i].value, out, depth + 1);
      }
      out += '}';
      return;
    }
    case ValueKind::List: {
      const ValueList& items = value.as_list();
      out += '[';
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        write_nested_json(items[i], out, depth + 1);
      }
      out += ']';
      return;
    }
    case ValueKind::Table: return write_nested_json(list_value_from_slice(value.as_table()), out, depth + 1);
    case ValueKind::Library: {
      const LibraryObject& library = value.as_library();
      if (std::optional<Value> plain = library.plain_value()) return write_nested_json(*plain, out, depth + 1);
      append_json_string(library.display_text(), out);
      return;
    }
    default: return;  // written by append_flat_json
  }
}

}  // namespace

void append_json(const Value& value, std::string& out) { write_nested_json(value, out, 0); }

std::string value_json_text(const Value& value) { return json_text(value); }

std::string json_text(const Value& value) {
  std::string out;
  append_json(value, out);
  // Room made for the longest literal is given back, so that a text kept as a value (one per row
  // of `| json`) holds about its own size.
  if (out.capacity() > 2 * out.size() + 32) out.shrink_to_fit();
  return out;
}

JsonLinesText::JsonLinesText(std::size_t expected, std::string_view separator)
    : separator_(separator), expected_(expected) {}

JsonLinesText::JsonLinesText(std::size_t expected, std::string_view separator, std::string opening)
    : text_(std::move(opening)), separator_(separator), expected_(expected), opening_(text_.size()) {}

void JsonLinesText::add(const Value& value) {
  if (written_) text_ += separator_;
  append_json(value, text_);
  counted();
}

bool JsonLinesText::add_fields(std::span<const std::string> heads, std::span<const Value* const> values) {
  if (heads.size() != values.size() || heads.empty()) return false;
  std::size_t bound = 1;
  bool bounded = true;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!scalar_kind(*values[i])) return false;
    const std::optional<std::size_t> value = scalar_json_bound(*values[i]);
    bounded = bounded && value;
    bound += heads[i].size() + value.value_or(0);
  }
  if (written_) text_ += separator_;
  if (bounded && bound <= kBoundedRecord) {
    const std::size_t start = text_.size();
    text_.resize_and_overwrite(start + bound, [&](char* data, std::size_t) {
      char* p = data + start;
      for (std::size_t i = 0; i < values.size(); ++i) {
        std::memcpy(p, heads[i].data(), heads[i].size());
        p = write_scalar_json(*values[i], p + heads[i].size());
      }
      *p++ = '}';
      return static_cast<std::size_t>(p - data);
    });
  } else {
    for (std::size_t i = 0; i < values.size(); ++i) {
      text_ += heads[i];
      append_scalar_json(*values[i], text_);
    }
    text_ += '}';
  }
  counted();
  return true;
}

std::vector<std::string> json_record_heads(const Record& record) {
  std::vector<std::string> heads;
  heads.reserve(record.size());
  for (std::size_t i = 0; i < record.size(); ++i) {
    std::string head = i ? ", " : "{";
    append_json_string(record[i].name, head);
    head += ": ";
    heads.push_back(std::move(head));
  }
  return heads;
}

void JsonLinesText::counted() {
  ++written_;
  // Once the first sixty-fourth of the values (at least kSampled) shows how long one is, the
  // text is made room for all that are to come, and an eighth more, instead of being copied to
  // a larger place each time it fills. Where that much room is not to be had, it grows as before.
  if (written_ == std::max(kSampled, expected_ / 64) && expected_ > 2 * written_) {
    const std::size_t each = (text_.size() - opening_) / written_ + 1;
    if (each > text_.max_size() / 2 / expected_) return;
    try {
      // A count told as an estimate may be far too high: the room made ahead is bounded.
      text_.reserve(std::min(opening_ + each * expected_ + each * expected_ / 8, text_.size() + kMostAhead));
      reserved_ = true;
      // Written once from start to end: large pages fault in a few hundred times, not tens of thousands.
      advise_huge_pages(text_.data(), text_.capacity());
    } catch (const std::bad_alloc&) {
    }
  }
}

std::string JsonLinesText::take(std::string_view closing) && {
  text_ += closing;
  // Room made from the sample is given back when the values after it came out much shorter.
  if (reserved_ && text_.capacity() > text_.size() + text_.size() / 2) text_.shrink_to_fit();
  return std::move(text_);
}

std::string json_joined(std::span<const Value> values, std::string_view separator) {
  JsonLinesText lines(values.size(), separator);
  for (const Value& value : values) lines.add(value);
  return std::move(lines).take();
}

std::string value_to_string(const Value& value) {
  switch (value.kind()) {
    case ValueKind::List:
    case ValueKind::Record: return value_literal(value);
    case ValueKind::Table: return table_literal_lines(value.as_table());
    default: return value_display(value);
  }
}

std::string table_literal(const TableBody& table) {
  std::string out;
  Writer(out).run_table(table, false);
  return out;
}

std::string table_literal_lines(const TableBody& table) {
  std::string out;
  Writer(out).run_table(table, true);
  return out;
}

}  // namespace tolvo
