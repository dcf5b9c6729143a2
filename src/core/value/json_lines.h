// JSON written into one growing text: many values (the rows a closing writes)
// with one writer, and a string literal appended in place.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

// The values as JSON with `separator` between them, written into one text.
std::string json_joined(std::span<const Value> values, std::string_view separator);

// Appends the value as JSON (as `json_joined` writes each) to `out`.
void append_json(const Value& value, std::string& out);

// The value as JSON, as `value_json_text` writes it, by the writer of `append_json`.
std::string json_text(const Value& value);

// Appends the text as a JSON string literal (as `json_string` writes it) to `out`.
void append_json_string(std::string_view text, std::string& out);

// Values written as JSON into one text as they come, `separator` between them (JSON Lines with
// "\n"): the text `json_joined` gives for them all. Told how many values are to come, it makes
// room for them all (and an eighth more) once a sixty-fourth of them, at least 64, has shown
// their mean length, so that a long text is not copied again each time it fills; room left
// much larger than the text is given back when it is taken.
class JsonLinesText {
 public:
  explicit JsonLinesText(std::size_t expected = 0, std::string_view separator = "\n");
  // The same after `opening` (a JSON array's "["), which the text starts with.
  JsonLinesText(std::size_t expected, std::string_view separator, std::string opening);

  // The number of values to come, where it is known only once the text is made (an estimate may
  // be too high); before the first.
  void expect(std::size_t expected) { expected_ = expected; }
  void add(const Value& value);
  // A record whose field names `json_record_heads` made the heads of, and whose values these are,
  // written as `add` writes it; false, with nothing written, where a value is a list, record,
  // table or library value.
  bool add_fields(std::span<const std::string> heads, std::span<const Value* const> values);
  // The text, `closing` (a JSON array's "]") written at its end.
  std::string take(std::string_view closing = {}) &&;

 private:
  static constexpr std::size_t kSampled = 64;
  // The most room made at once beyond the text written.
  static constexpr std::size_t kMostAhead = std::size_t{1} << 30;
  // After each value: room for all to come once a sample of them shows their length.
  void counted();

  std::string text_;
  std::string separator_;
  std::size_t expected_ = 0;
  std::size_t written_ = 0;
  std::size_t opening_ = 0;
  bool reserved_ = false;
};

// What the JSON of a record of these fields holds before each value: the opening brace or the
// separator, then the name and its colon.
std::vector<std::string> json_record_heads(const Record& record);

}  // namespace tolvo
