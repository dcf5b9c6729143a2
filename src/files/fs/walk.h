// The directory walker behind a file-system source: depth first from the
// root, siblings by the bytes of their names, links listed but never
// followed, hidden entries and ignored ones left out. Each entry's type (a
// link's own, not its target's) comes with its directory's listing; only an
// entry the listing does not type is looked at, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::fs {

struct WalkSettings {
    bool include_hidden = false;
    bool use_ignore_files = true;
};

// An entry's status; a mode of 0 when it could not be read.
struct EntryStatus {
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanos = 0;
};

struct WalkedEntry {
    std::string path;
    std::size_t parent = 0;  // the position of the entry's directory; the root's is its own
    std::uint32_t type = 0;  // the file-type bits of its mode (S_IFDIR, S_IFLNK, ...)
    // The whole status, for the entries the walk had to look at.
    std::optional<EntryStatus> status;
};

// The status of a path, not following a final link.
std::optional<EntryStatus> own_status(const std::string& path);

// The root (first, never filtered) and every entry below it, with full paths
// under `root`, which is already canonical. Unreadable directories give no
// entries and no error. The walk ends early when the user interrupts.
std::vector<WalkedEntry> walk_tree(const std::string& root, const WalkSettings& settings);

}  // namespace tolvo::fs
