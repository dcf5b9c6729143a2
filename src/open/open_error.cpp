#include "open/open_error.h"

#include "core/encoding/encoding.h"
#include "core/target/display_target.h"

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

std::string display_path(std::string_view path) {
    if (is_utf8(path)) return display_target(path);
    return display_target(decode_with_label(path, "utf-8").value_or(std::string()));
}

}  // namespace tolvo
