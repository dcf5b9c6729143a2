#include "files/fs/walk.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

#include "core/interrupt/interrupt.h"
#include "files/fs/ignore_stack.h"

namespace tolvo::fs {

namespace {

struct Pending {
    std::string path;
    bool is_dir = false;  // a real directory, to be listed when it is reached
    std::shared_ptr<const IgnoreLevel> level;  // the rules of the directory holding it
};

std::vector<std::string> sorted_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return names;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(handle);
    // Byte order: std::string compares as unsigned bytes, a prefix first.
    std::sort(names.begin(), names.end());
    return names;
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace

std::vector<std::string> walk_tree(const std::string& root, const WalkSettings& settings) {
    std::vector<std::string> out;
    IgnoreContext context;
    std::shared_ptr<const IgnoreLevel> above;
    if (settings.use_ignore_files) {
        context = ignore_context(root);
        above = ancestor_levels(root);
    }
    std::vector<Pending> stack;
    stack.push_back(Pending{root, true, above});
    InterruptTicker ticker;
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        out.push_back(item.path);
        if (!item.is_dir) continue;
        const std::shared_ptr<const IgnoreLevel> level =
            settings.use_ignore_files ? ignore_level(item.path, item.level) : nullptr;
        std::vector<Pending> children;
        for (const std::string& name : sorted_names(item.path)) {
            if (ticker.tick()) return out;
            if (!settings.include_hidden && name.starts_with('.')) continue;
            std::string path = join(item.path, name);
            struct stat info {};
            // An entry that vanished or cannot be looked at is left out.
            if (::lstat(path.c_str(), &info) != 0) continue;
            const bool is_dir = S_ISDIR(info.st_mode);
            if (settings.use_ignore_files && is_ignored(level.get(), context, path, is_dir)) continue;
            children.push_back(Pending{std::move(path), is_dir, level});
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
    }
    return out;
}

}  // namespace tolvo::fs
