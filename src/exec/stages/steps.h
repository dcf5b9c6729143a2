// Per-capsa steps around the closing and aggregate built-ins run as
// commands: the one value and the provenance each capsa hands in, and the
// whole context gathered as one item.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/value/value.h"
#include "exec/run/capsa.h"
#include "exec/run/provenance.h"

namespace tolvo {

// The texts of the literal text arguments of csv, pretty and table (after
// csv's leading delimiter option); empty for every other built-in.
std::vector<std::string> closing_column_names(const Command& call);

// One field per column, the node's property of that name (null without one).
Value column_record(const Adapter& adapter, NodeId node, const std::vector<std::string>& columns);

// A capsa's input to the stream dispatcher: its topic; else, for "#", its
// node's subtree; else, with columns, its column record; else its node's
// name (null without one).
Value aggregate_input_value(const Adapter& adapter, const Capsa& capsa, const std::string& name,
                            const std::vector<std::string>& columns);

// The flat provenance of a capsa: its node with the current ordinal when it
// has no topic, else its own entries and elided count.
ProvenanceSet item_provenance(const Capsa& capsa);

// The capsa's value (its topic, else its node's name, else null) and its
// provenance, for the stages that hand the context on as one capsa.
std::pair<Value, Provenance> gather_context_item(const Adapter& adapter, const Capsa& capsa);

}  // namespace tolvo
