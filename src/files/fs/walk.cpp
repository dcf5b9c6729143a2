#include "files/fs/walk.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/interrupt/interrupt.h"
#include "files/fs/child_path.h"
#include "files/fs/ignore_stack.h"

namespace tolvo::fs {

namespace {

struct Pending {
    std::string path;
    std::size_t parent = 0;
    std::uint32_t type = 0;
    std::optional<EntryStatus> status;
    std::shared_ptr<const IgnoreLevel> level;  // the rules of the directory holding it
};

EntryStatus status_of(const struct stat& info) {
    return EntryStatus{static_cast<std::uint32_t>(info.st_mode), static_cast<std::int64_t>(info.st_size),
                       static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
}

struct Listed {
    std::string name;
    std::uint32_t type = 0;
    std::optional<EntryStatus> status;
};

std::uint32_t type_of(unsigned char d_type) {
    switch (d_type) {
    case DT_DIR: return S_IFDIR;
    case DT_REG: return S_IFREG;
    case DT_LNK: return S_IFLNK;
    case DT_FIFO: return S_IFIFO;
    case DT_SOCK: return S_IFSOCK;
    case DT_CHR: return S_IFCHR;
    case DT_BLK: return S_IFBLK;
    default: return 0;
    }
}

// A directory's entries by the bytes of their names, typed by the listing. An entry it does
// not type is looked at relative to the open directory, and left out when that fails. The
// directory is read without a stream, which would look at it once more.
std::vector<Listed> listed_entries(const std::string& dir, bool include_hidden) {
    std::vector<Listed> out;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    alignas(struct dirent64) char buffer[1 << 15];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            if (!include_hidden && name.starts_with('.')) continue;
            out.push_back(Listed{std::string(name), type_of(entry->d_type), std::nullopt});
        }
    }
    // Byte order: std::string compares as unsigned bytes, a prefix first.
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    std::erase_if(out, [&](Listed& entry) {
        if (entry.type != 0) return false;
        struct stat info {};
        if (::fstatat(fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return true;
        entry.status = status_of(info);
        entry.type = info.st_mode & S_IFMT;
        return false;
    });
    ::close(fd);
    return out;
}

}  // namespace

std::optional<EntryStatus> own_status(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return status_of(info);
}

std::vector<WalkedEntry> walk_tree(const std::string& root, const WalkSettings& settings) {
    std::vector<WalkedEntry> out;
    IgnoreContext context;
    std::shared_ptr<const IgnoreLevel> above;
    if (settings.use_ignore_files) {
        context = ignore_context(root);
        above = ancestor_levels(root);
    }
    const std::optional<EntryStatus> root_status = own_status(root);
    std::vector<Pending> stack;
    stack.push_back(Pending{root, 0, root_status ? root_status->mode & S_IFMT : 0, root_status, above});
    InterruptTicker ticker;
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        const std::size_t at = out.size();
        out.push_back(WalkedEntry{std::move(item.path), item.parent, item.type, item.status});
        if (item.type != S_IFDIR) continue;
        const std::string& dir = out[at].path;
        const std::shared_ptr<const IgnoreLevel> level =
            settings.use_ignore_files ? ignore_level(dir, item.level) : nullptr;
        std::vector<Pending> children;
        for (Listed& entry : listed_entries(dir, settings.include_hidden)) {
            if (ticker.tick()) return out;
            std::string path = child_path(dir, entry.name);
            const bool is_dir = entry.type == S_IFDIR;
            if (settings.use_ignore_files && is_ignored(level.get(), context, path, is_dir)) continue;
            children.push_back(Pending{std::move(path), at, entry.type, entry.status, level});
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
    }
    return out;
}

}  // namespace tolvo::fs
