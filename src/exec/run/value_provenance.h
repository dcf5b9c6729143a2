#pragma once

// Where a value came from: the value provenance form `value:::key` reads the nodes a value was
// computed from (its collected provenance) through their identities.

#include <optional>
#include <string_view>

#include "core/adapter/adapter.h"
#include "core/value/value.h"
#include "exec/run/provenance.h"

namespace tolvo {

// The answer for one of the keys "source", "path", "dpid", "instant", "elided", "origin",
// "%origin", "@origin", "provenance", "%provenance" and "@provenance"; none for any other key.
std::optional<Value> read_value_provenance(const Adapter& adapter, const ProvenanceSet& set, std::string_view key);

}  // namespace tolvo
