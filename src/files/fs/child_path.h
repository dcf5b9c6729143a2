// The path of an entry of a directory the walk reads.
#pragma once

#include <string>
#include <string_view>

namespace tolvo::fs {

// `name` under `dir`, with one slash between them (the root's entries start with a single one).
inline std::string child_path(const std::string& dir, std::string_view name) {
    return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

}  // namespace tolvo::fs
