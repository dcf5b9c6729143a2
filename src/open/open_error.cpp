#include "open/open_error.h"

namespace tolvo {

OpenError OpenError::within(std::string_view context) && {
    if (!context.empty()) layers.insert(layers.begin(), std::string(context));
    return std::move(*this);
}

std::string OpenError::display() const {
    std::string out;
    for (const std::string& layer : layers) {
        if (!out.empty()) out += ": ";
        out += layer;
    }
    return out;
}

}  // namespace tolvo
