#include "core/io/walk_entry.h"

#include <cstdlib>

#include <sys/stat.h>

namespace tolvo {

std::optional<std::string> canonical_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);  // NOLINT: realpath allocates with malloc
    return out;
}

bool path_is_inside(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.starts_with(root) && (root.ends_with('/') || path[root.size()] == '/');
}

WalkEntry walk_entry(const std::string& path, const std::string& canonical_root) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return WalkEntry::Other;
    if (S_ISDIR(info.st_mode)) return WalkEntry::Folder;
    if (S_ISREG(info.st_mode)) return WalkEntry::File;
    if (!S_ISLNK(info.st_mode)) return WalkEntry::Other;
    const std::optional<std::string> target = canonical_path(path);
    if (!target || ::stat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return WalkEntry::Other;
    return path_is_inside(*target, canonical_root) ? WalkEntry::File : WalkEntry::Other;
}

}  // namespace tolvo
