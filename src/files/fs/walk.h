// The directory walker behind a file-system source: depth first from the
// root, siblings by the bytes of their names, links listed but never
// followed, hidden entries and ignored ones left out.
#pragma once

#include <string>
#include <vector>

namespace tolvo::fs {

struct WalkSettings {
    bool include_hidden = false;
    bool use_ignore_files = true;
};

// The root (first, never filtered) and every entry below it, as full paths
// under `root`, which is already canonical. Unreadable directories give no
// entries and no error. The walk ends early when the user interrupts.
std::vector<std::string> walk_tree(const std::string& root, const WalkSettings& settings);

}  // namespace tolvo::fs
