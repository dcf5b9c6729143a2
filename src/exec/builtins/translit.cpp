#include "exec/builtins/translit.h"

#include "core/translit/translit.h"
#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/run/frame.h"

namespace tolvo {

bool is_translit_builtin(std::string_view name) { return name == "translit" || name == "modernize"; }

std::vector<Value> eval_translit_builtin(const Command& call, const Value& topic) {
  if (topic.is_null()) return one_value(Value::null());
  const std::string name = text_argument(call, 0, "");
  const std::string text = value_display(topic);
  std::expected<std::string, std::string> result =
      call.name == "translit" ? transliterate(text, name) : modernize_spelling(text, name);
  if (!result) {
    record_run_error(result.error());
    return one_value(Value::null());
  }
  return one_value(Value::make_text(std::move(*result)));
}

}  // namespace tolvo
