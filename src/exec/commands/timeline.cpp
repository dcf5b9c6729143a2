#include "exec/commands/timeline.h"

#include <span>
#include <string_view>
#include <utility>

#include "core/time/time_value.h"
#include "core/value/read.h"
#include "exec/commands/context_command.h"

namespace tolvo {

namespace {

constexpr std::string_view kForward = "forward";

std::optional<std::string> period_label(const Value& value) {
    std::optional<Period> period = value_as_instant(value);
    if (!period) return std::nullopt;
    return format_at_grain(*period);
}

bool is_forward_word(const CommandArg& arg) {
    const ArgLiteral* lit = arg.as<ArgLiteral>();
    return lit && lit->value.is_text() && lit->value.as_text() == kForward;
}

// A literal gives its value, an expression its first value for the capsa (Null for none); the
// other kinds of argument give Null.
Value argument_value(const CommandArg& arg, const CapsaList& capsae, std::size_t index, const StageContext& context) {
    if (const ArgLiteral* lit = arg.as<ArgLiteral>()) return lit->value;
    if (const ArgExpr* e = arg.as<ArgExpr>()) return eval_for_capsa(e->expr, capsae, index, context);
    return Value::null();
}

std::vector<TimelineEntry> timeline_inputs(const CapsaList& capsae, std::span<const CommandArg> args,
                                           const StageContext& context) {
    std::vector<TimelineEntry> entries;
    entries.reserve(capsae.size());
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        TimelineEntry entry;
        if (args.empty()) {
            entry.value = capsa_value(context.adapter, capsae[i]);
        } else {
            entry.value = argument_value(args[0], capsae, i, context);
            if (args.size() > 1) entry.anchor = argument_value(args[1], capsae, i, context);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

Value when_value(const TimelinePoint& point) {
    if (point.grain == kUnresolvedGrain) return Value::null();
    return Value::make_period(Period{point.seconds, static_cast<Grain>(point.grain)});
}

}  // namespace

std::optional<std::string> timeline_label(const Value& value) {
    if (value.is_text()) return value.as_text();
    if (const Record* record = value.if_record()) {
        for (const RecordEntry& field : *record) {
            if (field.name != "value") continue;
            if (field.value.is_text()) return field.value.as_text();
            return period_label(field.value);
        }
        return std::nullopt;
    }
    return period_label(value);
}

std::vector<TimelinePoint> timeline_points(const std::vector<TimelineEntry>& entries, bool forward) {
    std::vector<TimelinePoint> points;
    points.reserve(entries.size());
    std::optional<Period> anchor;
    std::uint64_t anchor_position = 0;
    const Value* last_anchor_value = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TimelineEntry& entry = entries[i];
        // A run of equal anchor values is read once; only a change resets the anchor.
        if (entry.anchor && (!last_anchor_value || !values_equal(*last_anchor_value, *entry.anchor))) {
            anchor = value_as_instant(*entry.anchor);
            anchor_position = 0;
            last_anchor_value = &*entry.anchor;
        }
        TimelinePoint point;
        std::optional<Period> time;
        if (std::optional<std::string> label = timeline_label(entry.value)) {
            const TimeValueReading reading = parse_time_value(*label);
            if (reading.kind < kTimeValueVague) {
                time = reading.period;
            } else if (reading.kind == kTimeValueVague) {
                time = resolve_time_value(*label, anchor, forward);
                // A relative form resolves only against an anchor.
                if (time && anchor) {
                    point.anchored = 1;
                    point.anchor_position = anchor_position;
                }
            }
        }
        if (time) {
            point.seconds = time->start;
            point.grain = static_cast<std::uint8_t>(time->grain);
            const bool moves_back = anchor && cmp_grained_instants(*time, *anchor) == std::strong_ordering::less;
            if (!forward || !moves_back) {
                anchor = time;
                anchor_position = i + 1;
            }
        }
        points.push_back(point);
    }
    return points;
}

CapsaList write_timeline_topics(CapsaList capsae, std::vector<TimelineEntry> entries,
                                std::vector<TimelinePoint> points) {
    for (std::size_t i = 0; i < capsae.size() && i < entries.size() && i < points.size(); ++i) {
        Capsa& capsa = capsae[i];
        adopt_node_provenance(capsa);
        Value& value = entries[i].value;
        Record fields;
        if (value.is_record()) {
            for (const RecordEntry& field : value.as_record())
                if (field.name != "when" && field.name != "from") fields.push_back(field);
        } else {
            fields.push_back(RecordEntry{"value", std::move(value)});
        }
        const TimelinePoint& point = points[i];
        fields.push_back(RecordEntry{"when", when_value(point)});
        fields.push_back(RecordEntry{"from", point.anchored ? Value::make_int(static_cast<std::int64_t>(
                                                                   point.anchor_position))
                                                             : Value::null()});
        give_context_topic(capsa, Value::make_record(std::move(fields)));
    }
    return capsae;
}

CapsaList timeline_command(const Command& call, CapsaList capsae, const StageContext& context) {
    std::span<const CommandArg> args(call.args);
    const bool forward = !args.empty() && is_forward_word(args.back());
    if (forward) args = args.first(args.size() - 1);
    // The parser refuses more; anything beyond the anchor is not read.
    if (args.size() > 2) args = args.first(2);
    std::vector<TimelineEntry> entries = timeline_inputs(capsae, args, context);
    std::vector<TimelinePoint> points = timeline_points(entries, forward);
    return write_timeline_topics(std::move(capsae), std::move(entries), std::move(points));
}

}  // namespace tolvo
