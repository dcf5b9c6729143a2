#include "exec/builtins/text.h"

#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/builtins/text_family.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace text_family {

Values one_text(std::string text) { return one_value(Value::make_text(std::move(text))); }

Values one_null() { return one_value(Value::null()); }

void record_size_cap(std::string_view name, std::string_view count) {
    record_run_error(std::string(name) + "(" + std::string(count) + "): the result would exceed " +
                     std::to_string(kResultByteCap) + " bytes");
}

}  // namespace text_family

bool is_text_builtin(std::string_view name) {
    return name_in(name, {"upper", "lower", "title", "trim", "ltrim", "rtrim", "alpha", "digit", "alnum", "cc",
                          "bc", "wc", "lc", "sc", "gc", "lines", "words", "ngrams", "split", "sentences", "s",
                          "pad", "lpad", "rpad", "repeat", "indent", "levenshtein", "jaro_winkler", "casefold",
                          "deaccent", "nfc", "nfd", "stem", "tokens", "substr", "vowels", "stress", "stress_at",
                          "unstress", "accent"});
}

std::vector<Value> eval_text_builtin(const Command& call, const Value& topic) {
    using namespace text_family;
    const std::string text = value_display(topic);
    const TextCall c{call, topic, text};
    for (auto family : {&case_and_fold, &cuts_and_counts, &edits, &similarity, &positions_and_stress,
                        &tokens_and_stems})
        if (std::optional<Values> values = family(c)) return std::move(*values);
    record_run_error("command '" + call.name + "' has no implementation");
    return one_value(topic);
}

}  // namespace tolvo
