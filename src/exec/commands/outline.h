#pragma once

// `@| number` and `@| outline`: one routine, told apart by the command's name. Each capsa is read
// for a level (and, for outline, a title); the levels are numbered hierarchically from the
// shallowest present one, and every capsa's topic becomes its number, or its indented outline
// line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/syntax/ast.h"
#include "exec/run/capsa.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

// What a capsa says: its level as a whole number (none when the level value reads as no number)
// and its title (empty without one; never read by number).
struct OutlineEntry {
    std::optional<std::int64_t> level;
    std::string text;
};

// A capsa's place in the numbering: its depth below the shallowest level (0 to 64) and its number,
// one counter per depth from the top, joined by ".".
struct OutlineNumber {
    std::size_t depth = 0;
    std::string label;
};

// The deepest a numbering reaches below its shallowest level.
inline constexpr std::int64_t kOutlineMaxSpan = 64;

// The numbers of the entries, in order. An entry without a level counts at the shallowest level;
// the levels present must span at most kOutlineMaxSpan (deeper ones are held at that depth).
std::vector<OutlineNumber> outline_numbering(const std::vector<OutlineEntry>& entries);

// Every capsa takes its Text topic: for number the label; for outline two blanks per depth, then,
// when `numbered`, the label and one blank, then the title. A capsa without a topic takes its
// node's provenance first; every capsa loses its members.
CapsaList write_outline_topics(CapsaList capsae, std::vector<OutlineEntry> entries, std::vector<OutlineNumber> numbers,
                               bool outline, bool numbered);

// The command: the context numbered or outlined, or no capsae after recording a span of levels
// wider than kOutlineMaxSpan.
CapsaList number_outline(const Command& call, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
