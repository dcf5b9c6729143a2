// One dictionary card as one `entry` block: head forms, the grammar,
// pronunciation and etymology lines of its head, its media, the senses its
// markers and margins shape, and its subentries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/import/dsl/markup.h"

namespace tolvo::vemra::dsl {

// `headwords` holds at least one line; `body` the indented lines, trimmed.
ParaNode convert_dsl_card(const std::vector<std::string>& headwords, std::span<const std::string> body,
                          std::optional<std::uint64_t> taxis, std::string_view contents_code, const DslRefs& refs);

// The leading usage labels of a run, joined, and the rest; none when the run
// opens with no label or holds nothing after them.
std::optional<std::pair<std::vector<EndoNode>, std::vector<EndoNode>>> split_leading_labels(
    const std::vector<EndoNode>& run);

}  // namespace tolvo::vemra::dsl
