#pragma once

// What the executor hands a function of a run's library and what it gets back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

// One option a function declares: its long name (without dashes; "*" accepts any option) and,
// optionally, its short form written with its dash ("-n"); whether it takes a value
// ("--name=...") or is a switch.
struct DeclaredOption {
    std::string long_name;
    std::optional<std::string> short_form;
    bool takes_value = false;
};

// One operand a function declares; the name "..." marks a variadic tail.
struct DeclaredOperand {
    std::string name;
    std::vector<std::string> alternatives;
    bool required = true;
};

// How the capsa's topic reaches a function: into the operand at `operand` whenever no argument
// is the topic itself (`AlwaysOperand`), only when the call also gives fewer operands than
// declared (`ShortOperand`), or into the option named `option` (`Option`).
struct TopicBinding {
    enum class Kind : std::uint8_t { AlwaysOperand, ShortOperand, Option };
    Kind kind = Kind::AlwaysOperand;
    std::size_t operand = 0;
    std::string option;
};

// The pipe a function is written after: "|", "@|", or either.
enum class PipeKind : std::uint8_t { Plain, Aggregation, Either };

// What a library declares of one function. Left at their defaults, the operands are one optional
// variadic tail (any number of operands), the topic fills the first operand, and either pipe may
// carry the call.
struct FunctionSpec {
    std::vector<DeclaredOption> options;
    std::vector<DeclaredOperand> operands{{"...", {}, false}};
    TopicBinding topic;
    // What the function yields, shown after the arrow of its synopsis.
    std::string result = "value";
    PipeKind pipe = PipeKind::Either;
};

// The arguments of one call: positional values and options in argument order, the option names
// matched against the declared ones, and the input (none when the call names the topic itself).
struct LibraryCall {
    ValueList positional;
    std::vector<std::pair<std::string, std::optional<Value>>> options;
    std::optional<Value> input;
};

struct LibraryFailure {
    bool fatal = false;
    std::string message;
};

}  // namespace tolvo
