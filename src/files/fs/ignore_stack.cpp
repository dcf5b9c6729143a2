#include "files/fs/ignore_stack.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text/ascii_case.h"
#include "files/fs/child_path.h"

namespace tolvo::fs {

namespace {

// Larger ignore files are not read at all.
constexpr std::size_t kMaxIgnoreFile = 16 << 20;

// Opened first and looked at only when it is there: most directories have no ignore file.
std::optional<std::string> read_small_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kMaxIgnoreFile) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || out.size() + static_cast<std::size_t>(got) > kMaxIgnoreFile) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
}

std::optional<IgnoreFile> read_ignore_file(const std::string& base, const std::string& path) {
    std::optional<std::string> text = read_small_file(path);
    if (!text) return std::nullopt;
    return IgnoreFile{base, parse_ignore_rules(*text)};
}

std::string parent_of(const std::string& dir) {
    const std::size_t slash = dir.rfind('/');
    if (slash == 0 || slash == std::string::npos) return "/";
    return dir.substr(0, slash);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The path from `base` to `path`, when `path` lies below it.
std::optional<std::string_view> relative_to(std::string_view base, std::string_view path) {
    if (base == "/") return path.substr(1);
    if (path.size() <= base.size() || !path.starts_with(base) || path[base.size()] != '/') return std::nullopt;
    return path.substr(base.size() + 1);
}

std::optional<bool> file_decides(const std::optional<IgnoreFile>& file, const std::string& path, bool is_dir) {
    if (!file) return std::nullopt;
    const std::optional<std::string_view> relative = relative_to(file->base, path);
    if (!relative) return std::nullopt;
    return rules_decide(file->rules, *relative, is_dir);
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// `core.excludesFile` of ~/.gitconfig, with a leading "~/" taken from HOME.
std::optional<std::string> configured_excludes(const std::string& home) {
    std::optional<std::string> config = read_small_file(home + "/.gitconfig");
    if (!config) return std::nullopt;
    std::string section;
    std::optional<std::string> found;
    std::size_t at = 0;
    while (at < config->size()) {
        const std::size_t nl = config->find('\n', at);
        std::string line = trim(std::string_view(*config).substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? config->size() : nl + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            section = ascii_lower(trim(std::string_view(line).substr(1, line.find(']') - 1)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (section != "core" || eq == std::string::npos) continue;
        if (ascii_lower(trim(std::string_view(line).substr(0, eq))) != "excludesfile") continue;
        std::string value = trim(std::string_view(line).substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.starts_with("~/")) value = home + value.substr(1);
        found = value;
    }
    return found;
}

std::optional<std::string> global_excludes_path() {
    const std::optional<std::string> home = environment("HOME");
    if (home)
        if (std::optional<std::string> configured = configured_excludes(*home)) return configured;
    if (std::optional<std::string> xdg = environment("XDG_CONFIG_HOME")) return *xdg + "/git/ignore";
    if (home) return *home + "/.config/git/ignore";
    return std::nullopt;
}

// The directory holding ".git" at or above `dir`, and its git directory.
std::optional<std::pair<std::string, std::string>> repository_of(const std::string& dir) {
    for (std::string at = dir;; at = parent_of(at)) {
        const std::string dot_git = child_path(at, ".git");
        struct stat info {};
        if (::stat(dot_git.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) return std::pair{at, dot_git};
            // A worktree's ".git" file names its git directory.
            if (std::optional<std::string> text = read_small_file(dot_git); text && text->starts_with("gitdir:")) {
                std::string gitdir = trim(std::string_view(*text).substr(7));
                while (!gitdir.empty() && gitdir.back() == '\n') gitdir.pop_back();
                if (!gitdir.starts_with('/')) gitdir = child_path(at, gitdir);
                return std::pair{at, gitdir};
            }
        }
        if (at == "/") return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<const IgnoreLevel> ignore_level(const std::string& directory,
                                                std::shared_ptr<const IgnoreLevel> parent) {
    auto level = std::make_shared<IgnoreLevel>();
    level->ignore = read_ignore_file(directory, child_path(directory, ".ignore"));
    level->gitignore = read_ignore_file(directory, child_path(directory, ".gitignore"));
    if (!level->ignore && !level->gitignore) return parent;
    level->parent = std::move(parent);
    return level;
}

std::shared_ptr<const IgnoreLevel> ancestor_levels(const std::string& root) {
    std::vector<std::string> ancestors;
    for (std::string at = root; at != "/";) {
        at = parent_of(at);
        ancestors.push_back(at);
    }
    std::shared_ptr<const IgnoreLevel> level;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) level = ignore_level(*it, std::move(level));
    return level;
}

IgnoreContext ignore_context(const std::string& root) {
    IgnoreContext context;
    const std::optional<std::pair<std::string, std::string>> repository = repository_of(root);
    const std::string base = repository ? repository->first : root;
    if (repository)
        if (std::optional<IgnoreFile> exclude = read_ignore_file(base, repository->second + "/info/exclude"))
            context.fallback.push_back(std::move(*exclude));
    if (std::optional<std::string> global = global_excludes_path(); global && exists(*global))
        if (std::optional<IgnoreFile> file = read_ignore_file(base, *global)) context.fallback.push_back(std::move(*file));
    return context;
}

bool is_ignored(const IgnoreLevel* level, const IgnoreContext& context, const std::string& path, bool is_dir) {
    for (const IgnoreLevel* at = level; at != nullptr; at = at->parent.get())
        if (std::optional<bool> decided = file_decides(at->ignore, path, is_dir)) return *decided;
    for (const IgnoreLevel* at = level; at != nullptr; at = at->parent.get())
        if (std::optional<bool> decided = file_decides(at->gitignore, path, is_dir)) return *decided;
    for (const IgnoreFile& file : context.fallback)
        if (std::optional<bool> decided = file_decides(file, path, is_dir)) return *decided;
    return false;
}

}  // namespace tolvo::fs
