#pragma once

// The keyed built-ins: sort_by, unique_by, min_by, max_by, top, bottom and group select, order or
// group capsae by the values of key expressions, evaluated once per capsa. The same operation
// serves the whole context ('@| sort_by(...)'), the members of each grouped capsa
// ('| sort_by(...)' after a group) and the counted grouping ('@| group(...) | count').

#include <span>

#include "core/syntax/ast.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

// The capsae the keyed command `call` leaves of `capsae`. With `count_groups` (meaningful for
// group only) each group becomes one capsa whose topic is the number of its capsae and which holds
// no members. A group capsa whose keys fail records the message on the run and is left out; a
// failing key of the other commands is a null key.
CapsaList order_by_keys(const Command& call, CapsaList capsae, const StageContext& context, bool count_groups);

// The counted `group` over nodes that each stand for a capsa navigation alone made (no topic,
// registers or marks): what `order_by_keys` with `count_groups` gives for those capsae, without
// a capsa held per node.
CapsaList group_count_nodes(const Command& call, std::span<const NodeId> nodes, const StageContext& context);

// A grouped capsa stands for its members: its topic becomes the List of their values (a member
// without a topic by its node's name, a nameless node as Null) and its provenance theirs merged,
// one part per member.
void stand_for_members(Capsa& capsa, const Adapter& adapter);

}  // namespace tolvo
