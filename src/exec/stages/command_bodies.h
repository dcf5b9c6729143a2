#pragma once

// The operations a command stage is routed to by its name. The generic stages
// live beside this header in exec/stages/; the bodies of named commands
// (ordering, pairwise, context commands, tables, environment programs, `sh`)
// live in exec/commands/.

#include "core/syntax/ast.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

// A whole-context built-in: every capsa's item value into the aggregate dispatcher, every result
// into a fresh capsa that carries the registers all inputs share.
CapsaList apply_closing_builtin(const Command& call, CapsaList capsae, const Adapter& adapter);

// A per-capsa built-in on each capsa's topic; every value it gives becomes a capsa derived from it
// (none removes the capsa, several lengthen the stream), all with the capsa's node, registers and
// lists and its provenance's entries.
CapsaList builtin_command_expand(const Command& call, CapsaList capsae, const StageContext& context);

// The call with each expression argument replaced by the literal of its first value for the
// capsa (Null when it yields none); the other arguments as they are.
Command bind_call_arguments(const Command& call, const Capsa& capsa, const StageContext& context);

// A stream built-in per capsa, over the items of its topic.
CapsaList apply_aggregate_per_capsa(const Command& call, CapsaList capsae, const StageContext& context);

// The output closings capsa by capsa (json, jsonl, xml, link and the render kinds); a form that
// cannot be written records why and gives no capsae.
CapsaList output_closing(std::string_view name, CapsaList capsae, const Adapter& adapter);

// The table reading `#` of node capsae, and the keyed built-ins inside group capsae.
CapsaList table_reading_closing(const Command& call, CapsaList capsae, const Adapter& adapter);
CapsaList keyed_closing(const Command& call, CapsaList capsae, const StageContext& context);

// The `sh` and `default` commands.
CapsaList sh_command(const Command& call, CapsaList capsae, const StageContext& context);
CapsaList default_command(const Command& call, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
