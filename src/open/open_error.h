// The failure of opening a source: a chain of layers, each a short phrase
// over the error inside it, shown outermost first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/target/display_target.h"

namespace tolvo {

struct OpenError {
    std::vector<std::string> layers;  // outermost first

    explicit OpenError(std::string message) { layers.push_back(std::move(message)); }

    // This error under one more layer; an empty context adds none.
    OpenError within(std::string_view context) &&;
    // The layers joined by ": ".
    std::string display() const;
};

}  // namespace tolvo
