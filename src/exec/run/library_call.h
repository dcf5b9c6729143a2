#pragma once

// What the executor hands a function of a run's library and what it gets back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

// One option a function declares: its long name (without dashes) and, optionally, its short form
// written with its dash ("-n").
struct DeclaredOption {
    std::string long_name;
    std::optional<std::string> short_form;
};

// What a library declares of one function, as far as the call reads it.
struct FunctionSpec {
    std::vector<DeclaredOption> options;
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
