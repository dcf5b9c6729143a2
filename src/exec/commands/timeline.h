#pragma once

// The `timeline` context command: every capsa's time, read from a value and resolved against an
// anchor that runs along the context, becomes a record topic with the fields "when" (the period)
// and "from" (where the anchor came from). The context keeps its length and its order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"
#include "exec/run/capsa.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

// What the command reads from one capsa: its time value and, exactly when the command has an
// anchor argument, its anchor value (which may be Null).
struct TimelineEntry {
    Value value;
    std::optional<Value> anchor;
};

inline constexpr std::uint8_t kUnresolvedGrain = 255;

// The time found for one capsa: a period's start and grain (kUnresolvedGrain when there is none),
// whether it was resolved against an anchor, and the anchor's source: 0 for an anchor value, else
// the 1-based position of the capsa whose time served.
struct TimelinePoint {
    std::int64_t seconds = 0;
    std::uint8_t grain = kUnresolvedGrain;
    std::uint64_t anchored = 0;
    std::uint64_t anchor_position = 0;
    friend bool operator==(const TimelinePoint&, const TimelinePoint&) = default;
};

// The text a value offers as a time: a Text itself; a Record's first "value" field (a Text
// there as it is, anything else by its period reading); any other value by its period reading,
// written at its grain. None when there is no such reading.
std::optional<std::string> timeline_label(const Value& value);

// The resolved times of the entries in order. An entry's anchor value is read only when it
// differs from the last one read; without forward the anchor follows every time read, with
// forward it never moves back.
std::vector<TimelinePoint> timeline_points(const std::vector<TimelineEntry>& entries, bool forward);

// Each capsa's topic becomes its value's fields (or the field "value" holding it) without any
// "when" or "from", then "when" and "from" from its point. A capsa that had no topic takes its
// node's provenance; every capsa loses its members.
CapsaList write_timeline_topics(CapsaList capsae, std::vector<TimelineEntry> entries,
                                std::vector<TimelinePoint> points);

// `@| timeline`, `@| timeline(time)`, `@| timeline(time; anchor)`, each with an optional last
// word `forward`.
CapsaList timeline_command(const Command& call, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
