#pragma once

// Commands whose name is a prefix, a ':' and a rest: a function of a library registered with the
// run, or a program of a mounted environment (the prefix names a library first). `env_command`
// applies it to each capsa by itself and makes what it returns the capsa's topic;
// `env_command_with_args` applies it once to the whole context, each value or output line a new
// capsa. Mounting an environment is the permission to run its programs.

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

CapsaList env_command(const Command& call, CapsaList capsae, const StageContext& context);
CapsaList env_command_with_args(const Command& call, CapsaList capsae, const StageContext& context);

// The record that stands for a node handed to a library function: "name", "text" (its default
// value, else its "text" property) and then its other properties in the adapter's order.
Value node_record(const Adapter& adapter, NodeId node);

}  // namespace tolvo
