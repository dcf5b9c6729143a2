#pragma once

// The operations a command stage is routed to by its name.

#include "core/ast.h"
#include "exec/commands.h"

namespace tolvo {

// A whole-context built-in: every capsa's item value into the aggregate dispatcher, every result
// into a fresh capsa that carries the registers all inputs share.
CapsaList apply_closing_builtin(const Command& call, CapsaList capsae, const Adapter& adapter);

// A per-capsa built-in on each capsa's topic; every value it gives becomes a capsa derived from it.
CapsaList apply_builtin_per_capsa(const Command& call, CapsaList capsae, const StageContext& context);

// A stream built-in per capsa, over the items of its topic.
CapsaList apply_aggregate_per_capsa(const Command& call, CapsaList capsae, const StageContext& context);

// The output closings capsa by capsa, the table reading `#` of node capsae, and the keyed and
// pairwise built-ins inside group capsae.
CapsaList json_closing(CapsaList capsae);
CapsaList link_closing(CapsaList capsae, const Adapter& adapter);
CapsaList table_reading_closing(const Command& call, CapsaList capsae, const Adapter& adapter);
CapsaList keyed_closing(const Command& call, CapsaList capsae);
CapsaList pairwise_closing(const Command& call, CapsaList capsae);

// The `sh` and `default` commands.
CapsaList sh_command(const Command& call, CapsaList capsae, const StageContext& context);
CapsaList default_command(const Command& call, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
