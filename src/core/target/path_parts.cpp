#include "core/target/path_parts.h"

#include "core/encoding/encoding.h"
#include "core/text/ascii_case.h"

namespace tolvo {

std::optional<std::string_view> path_file_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::optional<std::string_view> path_extension(std::string_view path) {
    const std::optional<std::string_view> name = path_file_name(path);
    if (!name) return std::nullopt;
    const std::size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name->substr(dot + 1);
}

std::optional<std::string> lower_extension(std::string_view path) {
    const std::optional<std::string_view> extension = path_extension(path);
    if (!extension || !is_utf8(*extension)) return std::nullopt;
    return ascii_lower(*extension);
}

}  // namespace tolvo
