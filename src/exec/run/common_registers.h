#pragma once

// What a result made from capsae carries over from them: the provenance a result derived from one
// capsa starts with, and the registers every capsa of a group agrees on.

#include <span>
#include <vector>

#include "exec/run/capsa.h"

namespace tolvo {

// A capsa without a topic stands for its node (the node with the current ordinal); a capsa with
// one gives a copy of its own provenance, sharing its parts.
Provenance capsa_provenance(const Capsa& capsa);

// The entries of every capsa in order, united as one result made from all of them holds them: a
// capsa without a topic adds its node with the current ordinal, a capsa with one its own entries
// and elided count.
ProvenanceSet united_provenance(std::span<const Capsa> capsae);

// The registers of the first capsa that every other capsa also holds (the same name or both
// unnamed, an equal value), copied in the first capsa's order. Registers are never concatenated
// across capsae: a fresh capsa made from a group reads by name only what the whole group agrees on.
std::vector<RegisterEntry> common_registers(std::span<const Capsa> capsae);

}  // namespace tolvo
