// The construct words and trait lists the readings give, shared by all four.
#pragma once

#include <array>
#include <string_view>

#include "code/model/lowering.h"

namespace tolvo::constructs {

inline constexpr std::array<std::string_view, 1> kFunctionTraits{"function"};
inline constexpr std::array<std::string_view, 1> kTypeTraits{"type"};
inline constexpr std::array<std::string_view, 1> kModuleTraits{"module"};
inline constexpr std::array<std::string_view, 1> kImportTraits{"import"};
inline constexpr std::array<std::string_view, 1> kCallTraits{"call"};
inline constexpr std::array<std::string_view, 1> kConditionalTraits{"conditional"};
inline constexpr std::array<std::string_view, 1> kLoopTraits{"loop"};
inline constexpr std::array<std::string_view, 1> kIdentifier{"identifier"};

// A reading with only its construct and traits.
inline NodeReading plain(std::string_view construct, TraitList traits = {}) {
    NodeReading reading;
    reading.construct = construct;
    reading.traits = traits;
    return reading;
}

inline NodeReading call(std::optional<std::string> callee) {
    NodeReading reading = plain("call", kCallTraits);
    reading.callee = std::move(callee);
    return reading;
}

// A function or lambda: "function" when it has a name.
inline NodeReading function_or_lambda(std::optional<std::string> name) {
    NodeReading reading = plain(name ? "function" : "lambda", kFunctionTraits);
    reading.name = std::move(name);
    return reading;
}

}  // namespace tolvo::constructs
