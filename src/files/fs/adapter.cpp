#include "files/fs/adapter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/adapter/estimate_walk.h"
#include "core/encoding/encoding.h"
#include "core/interrupt/interrupt.h"
#include "core/target/path_parts.h"
#include "core/text/ascii_case.h"
#include "core/url/link_target.h"
#include "exec/run/frame.h"
#include "files/fs/walk.h"

namespace tolvo {

namespace {

std::string lossy(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Label).text;
}

std::optional<std::string> canonical(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);  // NOLINT: realpath allocates with malloc
    return out;
}

std::string parent_path(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string_view last_component(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of the last component, as the traits and metadata see it.
std::optional<std::string_view> extension_of(std::string_view path) {
    const std::optional<std::string_view> extension = path_extension(last_component(path));
    if (!extension || extension->empty() || !is_utf8(*extension)) return std::nullopt;
    return extension;
}

std::optional<Instant> modified_of(const struct stat& info) {
    if (info.st_mtim.tv_sec < 0) return std::nullopt;
    return Instant{static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::uint32_t>(info.st_mtim.tv_nsec),
                   std::nullopt};
}

std::string octal(unsigned value) {
    if (value == 0) return "0";
    std::string out;
    while (value != 0) {
        out.insert(out.begin(), static_cast<char>('0' + (value & 7U)));
        value >>= 3;
    }
    return out;
}

// The content of a regular file, or none; past the bound the run is told why.
std::optional<std::string> read_bounded(const std::string& path, std::string_view shown) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    auto refuse = [&](std::uint64_t size) {
        ::close(fd);
        record_run_error("fs: " + std::string(shown) + ": " + std::to_string(size) + " bytes exceeds the " +
                         std::to_string(kFsReadBound) + "-byte bound on a file read into memory");
        return std::nullopt;
    };
    if (static_cast<std::uint64_t>(info.st_size) > kFsReadBound) return refuse(static_cast<std::uint64_t>(info.st_size));
    std::string out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        // A file that grew while it was read is held to the same bound.
        if (out.size() + static_cast<std::size_t>(got) > kFsReadBound)
            return refuse(out.size() + static_cast<std::size_t>(got));
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
}

}  // namespace

std::optional<std::string_view> kind_for_extension(std::string_view e) {
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        {"c", "code"},     {"h", "code"},       {"rs", "code"},     {"py", "code"},     {"cc", "code"},
        {"js", "code"},    {"ts", "code"},      {"go", "code"},     {"rb", "code"},     {"sh", "code"},
        {"kt", "code"},    {"pl", "code"},      {"ex", "code"},     {"hs", "code"},     {"cpp", "code"},
        {"hpp", "code"},   {"mjs", "code"},     {"cjs", "code"},    {"jsx", "code"},    {"php", "code"},
        {"lua", "code"},   {"clj", "code"},     {"java", "code"},   {"swift", "code"},  {"scala", "code"},
        {"md", "text"},    {"txt", "text"},     {"rst", "text"},    {"org", "text"},    {"tex", "text"},
        {"adoc", "text"},  {"ps", "document"},  {"pdf", "document"}, {"doc", "document"}, {"odt", "document"},
        {"rtf", "document"}, {"docx", "document"}, {"epub", "document"}, {"png", "image"}, {"jpg", "image"},
        {"gif", "image"},  {"svg", "image"},    {"bmp", "image"},   {"ico", "image"},   {"jpeg", "image"},
        {"webp", "image"}, {"tiff", "image"},   {"mp3", "audio"},   {"wav", "audio"},   {"ogg", "audio"},
        {"m4a", "audio"},  {"aac", "audio"},    {"flac", "audio"},  {"mp4", "video"},   {"mkv", "video"},
        {"mov", "video"},  {"avi", "video"},    {"webm", "video"},  {"gz", "archive"},  {"xz", "archive"},
        {"7z", "archive"}, {"zip", "archive"},  {"tar", "archive"}, {"bz2", "archive"}, {"rar", "archive"},
        {"zst", "archive"}, {"yml", "data"},    {"xml", "data"},    {"csv", "data"},    {"ini", "data"},
        {"json", "data"},  {"yaml", "data"},    {"toml", "data"},
    };
    for (const auto& [extension, kind] : kKinds)
        if (extension == e) return kind;
    return std::nullopt;
}

std::optional<std::string_view> language_trait_for_extension(std::string_view e) {
    if (e == "c" || e == "h") return "c";
    if (e == "rs") return "rust";
    if (e == "py") return "python";
    if (e == "js" || e == "mjs" || e == "cjs" || e == "jsx") return "javascript";
    return std::nullopt;
}

std::expected<FsAdapter, int> FsAdapter::open(const std::string& path, bool include_hidden, bool use_ignore_files) {
    const std::optional<std::string> root = canonical(path);
    if (!root) return std::unexpected(errno);
    FsAdapter adapter;
    for (std::string& entry : fs::walk_tree(*root, fs::WalkSettings{include_hidden, use_ignore_files})) {
        auto [at, added] = adapter.path_index_.try_emplace(entry, adapter.paths_.size());
        const NodeId id = at->second;
        if (added) {
            adapter.paths_.push_back(entry);
            adapter.children_.emplace_back();
            adapter.parents_.emplace_back();
        }
        if (id == 0) continue;
        if (auto parent = adapter.path_index_.find(parent_path(entry)); parent != adapter.path_index_.end() &&
                                                                       parent->second != id) {
            adapter.parents_[id] = parent->second;
            adapter.children_[parent->second].push_back(id);
        }
    }
    if (interrupt_requested()) return std::unexpected(EINTR);
    return adapter;
}

std::vector<NodeId> FsAdapter::children(NodeId node) const {
    return is_entry(node) ? children_[node] : std::vector<NodeId>{};
}

std::optional<std::string> FsAdapter::name(NodeId node) const {
    if (!is_entry(node) || node == 0) return std::nullopt;
    return lossy(last_component(paths_[node]));
}

std::optional<NodeId> FsAdapter::parent(NodeId node) const {
    return is_entry(node) ? parents_[node] : std::nullopt;
}

std::vector<std::string> FsAdapter::traits(NodeId node) const {
    std::vector<std::string> out;
    if (!is_entry(node)) return out;
    const std::string& path = paths_[node];
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) out.emplace_back("dir");
        else if (S_ISREG(info.st_mode)) out.emplace_back("file");
        else if (S_ISLNK(info.st_mode)) out.emplace_back("symlink");
    }
    if (const std::optional<std::string_view> extension = extension_of(path)) {
        const std::string lower = ascii_lower(*extension);
        if (std::optional<std::string_view> kind = kind_for_extension(lower)) out.emplace_back(*kind);
        if (std::optional<std::string_view> language = language_trait_for_extension(lower)) out.emplace_back(*language);
    }
    const std::string_view last = last_component(path);
    if (node != 0 && is_utf8(last) && last.starts_with('.')) out.emplace_back("hidden");
    return out;
}

std::vector<std::pair<std::string, NodeId>> FsAdapter::root_locators() const {
    if (paths_.empty()) return {};
    std::string text = normalize_link_target(lossy(paths_[0]));
    if (!text.ends_with('/')) text += '/';
    return {{std::move(text), 0}};
}

std::optional<std::string> FsAdapter::symlink_target(const std::string& path) const {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    std::string content(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), content.data(), content.size());
    if (n < 0) return std::nullopt;
    content.resize(static_cast<std::size_t>(n));
    if (!content.starts_with('/')) {
        const std::string parent = parent_path(path);
        if (parent.empty()) return std::nullopt;
        content = parent == "/" ? "/" + content : parent + "/" + content;
    }
    return canonical(content);
}

// Reading follows links, so a link may point anywhere; only a target inside
// the listed root is read through, as the links themselves only name entries
// of the tree.
bool FsAdapter::reads_inside(const std::string& path) const {
    const std::optional<std::string> target = canonical(path);
    if (!target || paths_.empty()) return false;
    const std::string& root = paths_[0];
    if (*target == root) return true;
    if (root == "/") return true;
    return target->size() > root.size() && target->starts_with(root) && (*target)[root.size()] == '/';
}

NodeId FsAdapter::child_host(NodeId node) const {
    if (!is_entry(node) || !children_[node].empty()) return node;
    if (std::optional<std::string> target = symlink_target(paths_[node]))
        if (auto found = path_index_.find(*target); found != path_index_.end()) return found->second;
    return node;
}

std::optional<Value> FsAdapter::default_value(NodeId node) const {
    if (!is_entry(node) || !reads_inside(paths_[node])) return std::nullopt;
    std::optional<std::string> bytes = read_bounded(paths_[node], locator(node));
    if (!bytes || !is_utf8(*bytes)) return std::nullopt;
    return Value::make_text(std::move(*bytes));
}

std::optional<Value> FsAdapter::metadata(NodeId node, std::string_view key) const {
    if (!is_entry(node) || !reads_inside(paths_[node])) return std::nullopt;
    struct stat info {};
    if (::stat(paths_[node].c_str(), &info) != 0) return std::nullopt;
    if (key == "size") return bytes_quantity(static_cast<std::int64_t>(info.st_size));
    if (key == "mode") return Value::make_int(static_cast<std::int64_t>(info.st_mode));
    if (key == "is-dir") return Value::make_bool(S_ISDIR(info.st_mode));
    if (key == "is-file") return Value::make_bool(S_ISREG(info.st_mode));
    if (key == "modified") {
        std::optional<Instant> modified = modified_of(info);
        if (!modified) return std::nullopt;
        return Value::make_instant(*modified);
    }
    if (key == "extension") {
        const std::optional<std::string_view> extension = path_extension(last_component(paths_[node]));
        if (!extension || extension->empty()) return std::nullopt;
        return Value::make_text(lossy(*extension));
    }
    if (key == "permissions") return Value::make_text(octal(static_cast<unsigned>(info.st_mode) & 07777U));
    return std::nullopt;
}

std::vector<std::string_view> FsAdapter::property_metadata_keys(NodeId) const {
    return {"size", "modified", "extension", "is-dir", "is-file", "mode", "permissions"};
}

std::vector<Link> FsAdapter::links(NodeId node) const {
    if (!is_entry(node)) return {};
    if (std::optional<std::string> target = symlink_target(paths_[node]))
        if (auto found = path_index_.find(*target); found != path_index_.end()) return {Link{"target", found->second}};
    return {};
}

std::vector<Link> FsAdapter::backlinks(NodeId node) const {
    std::vector<Link> out;
    if (!is_entry(node)) return out;
    for (NodeId other = 0; other < paths_.size(); ++other)
        if (std::optional<std::string> target = symlink_target(paths_[other]); target && *target == paths_[node])
            out.push_back(Link{"target", other});
    return out;
}

std::optional<Estimate> FsAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    return tree_estimate_walk(*this, names, request, Latency::Memory);
}

NodeIdentity FsAdapter::node_identity(NodeId node) const {
    NodeIdentity identity;
    if (!is_entry(node)) return identity;
    identity.source = locator(node);
    identity.path = "/";
    struct stat info {};
    if (reads_inside(paths_[node]) && ::stat(paths_[node].c_str(), &info) == 0)
        if (std::optional<Instant> modified = modified_of(info)) {
            identity.instant = *modified;
            identity.instant_from = kInstantFromNode;
        }
    return identity;
}

std::pair<std::vector<NodeIdentity>, std::uint32_t> FsAdapter::node_identities(NodeId node) const {
    return identity_list_of(node_identity(node));
}

bool FsAdapter::contains(NodeId node) const { return node == 0 || (is_entry(node) && Adapter::contains(node)); }

std::string FsAdapter::locator(NodeId node) const { return is_entry(node) ? lossy(paths_[node]) : std::string(); }

}  // namespace tolvo
