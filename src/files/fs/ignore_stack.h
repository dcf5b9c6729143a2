// The ignore rules in force in one directory of a walk: its own ".ignore"
// and ".gitignore", those of the directories above it (the root's
// ancestors included), the repository's exclude file and the user's global
// excludes. ".ignore" rules anywhere go before ".gitignore" rules, a deeper
// file before a shallower one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/fs/gitignore.h"

namespace tolvo::fs {

struct IgnoreFile {
    std::string base;  // the directory the patterns are relative to
    std::vector<IgnoreRule> rules;
};

struct IgnoreLevel {
    std::shared_ptr<const IgnoreLevel> parent;
    std::optional<IgnoreFile> ignore;     // ".ignore"
    std::optional<IgnoreFile> gitignore;  // ".gitignore"
};

struct IgnoreContext {
    std::vector<IgnoreFile> fallback;  // info/exclude, then the global excludes
};

// The level of `directory`, over `parent`; none of its own files read gives
// the parent itself.
std::shared_ptr<const IgnoreLevel> ignore_level(const std::string& directory,
                                                std::shared_ptr<const IgnoreLevel> parent);

// The levels of the root's ancestors, and the fallback files of its
// repository and user.
std::shared_ptr<const IgnoreLevel> ancestor_levels(const std::string& root);
IgnoreContext ignore_context(const std::string& root);

// Whether the entry at `path` is ignored.
bool is_ignored(const IgnoreLevel* level, const IgnoreContext& context, const std::string& path, bool is_dir);

}  // namespace tolvo::fs
