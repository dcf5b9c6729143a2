#pragma once

// The compact provenance text: a question mark, then each identity as its source, "@" and
// instant, "#" and data point identifier, joined by ";", then ";+" and the number of
// identities that were counted but not listed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/adapter/adapter.h"

namespace tolvo {

// "?" then the source, "@" and the instant (nanoseconds left out), "#" and the node text, each
// when present; none for an identity without source, instant and node text (a path alone does
// not count and is never shown).
std::optional<std::string> identity_text(const NodeIdentity& identity);

// The distinct identity texts, first occurrences in order, joined by ";" under one leading "?",
// then ";+" and `elided` when it is not 0; none when no identity gives a text, whatever `elided`.
std::optional<std::string> provenance_suffix_text(std::span<const NodeIdentity> identities,
                                                  std::uint32_t elided);

}  // namespace tolvo
