// The standard library of dialektoi compiled into the program: eighteen
// definition texts and six glossa packs, in their search order. The texts
// are parsed, and so checked, each time one is resolved.
#pragma once

#include <span>
#include <string_view>

namespace tolvo::vemra {

struct EmbeddedDefinition {
    std::string_view name;
    std::string_view text;
};

struct EmbeddedGlossa {
    std::string_view dialektos;
    std::string_view language;
    std::string_view text;
};

std::span<const EmbeddedDefinition> embedded_definitions();
std::span<const EmbeddedGlossa> embedded_glossae();

}  // namespace tolvo::vemra
