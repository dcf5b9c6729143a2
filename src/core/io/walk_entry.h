// What a folder walk makes of one entry: a symbolic link is never descended
// into, and is read only when it names a regular file inside the walk's root,
// so a walk stays inside the folder the user named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvo {

enum class WalkEntry : std::uint8_t {
    Folder,  // a directory of its own, not reached through a link
    File,    // a regular file, or a link to one inside the root
    Other,   // anything else: passed over
};

// The absolute path with every link and "." and ".." resolved, or none.
std::optional<std::string> canonical_path(const std::string& path);

// Whether a canonical path lies below a canonical root (the root itself is not).
bool path_is_inside(const std::string& path, const std::string& root);

// The kind of the entry at `path` within the walk of `canonical_root`.
WalkEntry walk_entry(const std::string& path, const std::string& canonical_root);

}  // namespace tolvo
