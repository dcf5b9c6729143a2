#include "exec/commands/outline.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/value/read.h"
#include "core/value/text.h"
#include "exec/commands/context_command.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// The first field of that exact name when the value is a record, else Null.
Value record_field(const Value& value, std::string_view name) {
    if (!value.is_record()) return Value::null();
    for (const RecordEntry& entry : value.as_record())
        if (entry.name == name) return entry.value;
    return Value::null();
}

std::optional<std::int64_t> whole_level(const Value& value) {
    const std::optional<double> number = value_as_f64(value);
    if (!number) return std::nullopt;
    return saturating_trunc(*number);
}

std::vector<OutlineEntry> outline_level_and_title(const CapsaList& capsae, const std::vector<const Expr*>& exprs,
                                                  bool outline, const StageContext& context) {
    std::vector<OutlineEntry> entries;
    entries.reserve(capsae.size());
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        // The capsa's own value is read only where an argument is missing.
        std::optional<Value> own;
        auto own_value = [&]() -> const Value& {
            if (!own) own = capsa_value(context.adapter, capsae[i]);
            return *own;
        };
        Value level = !exprs.empty() ? eval_for_capsa(*exprs[0], capsae, i, context)
                      : outline      ? record_field(own_value(), "depth")
                                     : own_value();
        Value title = exprs.size() >= 2 ? eval_for_capsa(*exprs[1], capsae, i, context)
                      : outline         ? record_field(own_value(), "title")
                                        : Value::null();
        entries.push_back(OutlineEntry{whole_level(level), title.is_null() ? std::string() : value_display(title)});
    }
    return entries;
}

std::int64_t saturating_span(std::int64_t high, std::int64_t low) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(high, low, &out)) return std::numeric_limits<std::int64_t>::max();
    return out;
}

// The message of a span of levels too wide to number, or none.
std::optional<std::string> span_refusal(const std::string& name, const std::vector<OutlineEntry>& entries) {
    std::optional<std::int64_t> low;
    std::optional<std::int64_t> high;
    for (const OutlineEntry& entry : entries) {
        if (!entry.level) continue;
        low = low ? std::min(*low, *entry.level) : *entry.level;
        high = high ? std::max(*high, *entry.level) : *entry.level;
    }
    if (!low || saturating_span(*high, *low) <= kOutlineMaxSpan) return std::nullopt;
    return name + ": level " + std::to_string(*high) + " is more than " + std::to_string(kOutlineMaxSpan) +
           " levels below the shallowest (" + std::to_string(*low) + ")";
}

}  // namespace

std::vector<OutlineNumber> outline_numbering(const std::vector<OutlineEntry>& entries) {
    std::int64_t base = 0;
    bool any = false;
    for (const OutlineEntry& entry : entries)
        if (entry.level) {
            base = any ? std::min(base, *entry.level) : *entry.level;
            any = true;
        }
    std::vector<OutlineNumber> numbers;
    numbers.reserve(entries.size());
    std::vector<std::uint64_t> counters;
    for (const OutlineEntry& entry : entries) {
        const std::int64_t span = entry.level ? saturating_span(*entry.level, base) : 0;
        const std::size_t depth = static_cast<std::size_t>(std::clamp<std::int64_t>(span, 0, kOutlineMaxSpan));
        if (depth < counters.size()) {
            counters.resize(depth + 1);
            ++counters.back();
        } else {
            counters.resize(depth + 1, 1);
        }
        OutlineNumber number{depth, {}};
        for (std::size_t d = 0; d < counters.size(); ++d) {
            if (d) number.label += '.';
            number.label += std::to_string(counters[d]);
        }
        numbers.push_back(std::move(number));
    }
    return numbers;
}

CapsaList write_outline_topics(CapsaList capsae, std::vector<OutlineEntry> entries, std::vector<OutlineNumber> numbers,
                               bool outline, bool numbered) {
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        OutlineNumber& number = numbers[i];
        std::string text;
        if (!outline) {
            text = std::move(number.label);
        } else {
            text.assign(2 * number.depth, ' ');
            if (numbered) text += number.label + ' ';
            text += entries[i].text;
        }
        adopt_node_provenance(capsae[i]);
        give_context_topic(capsae[i], Value::make_text(std::move(text)));
    }
    return capsae;
}

CapsaList number_outline(const Command& call, CapsaList capsae, const StageContext& context) {
    const bool outline = call.name == "outline";
    const bool numbered =
        !outline || std::any_of(call.args.begin(), call.args.end(), [](const CommandArg& a) { return a.is<ArgLiteral>(); });
    std::vector<OutlineEntry> entries = outline_level_and_title(capsae, expression_arguments(call), outline, context);
    if (std::optional<std::string> refusal = span_refusal(call.name, entries)) {
        record_run_error(std::move(*refusal));
        return {};
    }
    std::vector<OutlineNumber> numbers = outline_numbering(entries);
    return write_outline_topics(std::move(capsae), std::move(entries), std::move(numbers), outline, numbered);
}

}  // namespace tolvo
