#include "exec/builtins/bibref.h"

#include <string>
#include <variant>

#include "core/bibref/reference.h"
#include "exec/builtins/args.h"
#include "exec/run/frame.h"

namespace tolvo {

Value eval_bibref(const Command& call, const Value& topic) {
  const std::string standard = text_argument(call, 0, "");
  const std::string* text = topic.if_text();
  ReferenceResult result = parse_reference(standard, text ? std::string_view(*text) : std::string_view());
  if (const std::string* error = std::get_if<std::string>(&result)) {
    record_run_error(*error);
    return Value::null();
  }
  std::optional<ParsedReference>& parsed = std::get<std::optional<ParsedReference>>(result);
  if (!text || !parsed) return Value::null();
  Record record;
  record.reserve(parsed->fields.size() + 2);
  for (ReferenceField& field : parsed->fields)
    record.push_back(RecordEntry{std::string(field.name), Value::make_text(std::move(field.value))});
  if (parsed->genus) record.push_back(RecordEntry{"genus", Value::make_text(*parsed->genus)});
  if (parsed->label) record.push_back(RecordEntry{"label", Value::make_text(std::move(*parsed->label))});
  return Value::make_record(std::move(record));
}

}  // namespace tolvo
