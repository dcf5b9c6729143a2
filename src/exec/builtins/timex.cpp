#include "exec/builtins/timex.h"

#include <array>
#include <string>

#include "core/syntax/lexer.h"
#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/run/frame.h"

namespace tolvo {
namespace {

constexpr std::array<std::string_view, 6> kTimexGrainWords = {"year", "month", "day", "hour", "minute", "second"};

}  // namespace

std::vector<Value> timex_mention_records(std::vector<TimexMatch> mentions) {
  std::vector<Value> out;
  out.reserve(mentions.size());
  for (TimexMatch& m : mentions) {
    Record record;
    record.reserve(5);
    record.push_back(RecordEntry{"text", Value::make_text(std::move(m.text))});
    record.push_back(RecordEntry{"at", Value::make_int(static_cast<int64_t>(m.at))});
    record.push_back(RecordEntry{"kind", Value::make_text(std::string(timex_kind_word(m.kind)))});
    record.push_back(RecordEntry{"value", m.value ? Value::make_text(std::move(*m.value)) : Value::null()});
    record.push_back(RecordEntry{
        "grain", m.grain < kTimexGrainWords.size() ? Value::make_text(std::string(kTimexGrainWords[m.grain])) : Value::null()});
    out.push_back(Value::make_record(std::move(record)));
  }
  return out;
}

std::vector<Value> eval_timex(const Command& call, const Value& topic) {
  if (topic.is_null()) return {};
  const std::string language = text_argument(call, 0, "en");
  const std::string* text = topic.if_text();
  std::optional<std::vector<TimexMatch>> found =
      recognize_timex(text ? *text : value_display(topic), language, is_alphanumeric);
  if (!found) {
    record_run_error("timex: no time-expression lists for locale " + language + " (carried: " +
                     std::string(kCarriedTimexLocales) + ")");
    return {};
  }
  return timex_mention_records(std::move(*found));
}

}  // namespace tolvo
