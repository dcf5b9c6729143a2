#pragma once

// The arguments of an environment command evaluated for one capsa, in the two forms its callers
// need: values for a library function, texts for a program's argument vector. Literals, operands
// and ranges are positional; options with an expression are options; every other argument form
// reaches neither.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/syntax/ast.h"
#include "exec/stages/dispatch.h"
#include "exec/commands/environment_run.h"

namespace tolvo {

// Where one capsa's arguments are evaluated: its node and its operand scope within the stage.
struct ArgumentContext {
    const StageContext& stage;
    NodeId node = 0;
    const OperandScope& scope;
};

using OptionValue = std::pair<std::string, std::optional<Value>>;

// Value form: a literal's copy, an operand's value (Null for none, the List of several), a range
// as the List of its two bounds (Int, or Null where absent). None for the other forms.
std::optional<Value> command_arg_value(const CommandArg& arg, const ArgumentContext& context);
std::optional<OptionValue> command_option_value(const CommandArg& arg, const ArgumentContext& context);

// Text form: the display text of a literal or of an operand's first value (empty for none), a
// range as "from..to" in decimal with an absent bound empty. None for the other forms.
std::optional<std::string> command_arg_text(const CommandArg& arg, const ArgumentContext& context);
std::optional<OptionText> command_option_text(const CommandArg& arg, const ArgumentContext& context);

// Every argument in order, under a provenance collector of its own: what the expressions read.
struct EnvArgValues {
    ValueList positional;
    std::vector<OptionValue> options;
    ProvenanceSet provenance;
};
struct EnvArgTexts {
    std::vector<std::string> positional;
    std::vector<OptionText> options;
    ProvenanceSet provenance;
};
EnvArgValues env_arg_values(const std::vector<CommandArg>& args, const ArgumentContext& context);
EnvArgTexts env_arg_texts(const std::vector<CommandArg>& args, const ArgumentContext& context);

}  // namespace tolvo
