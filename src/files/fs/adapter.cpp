#include "files/fs/adapter.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/adapter/estimate_walk.h"
#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/io/walk_entry.h"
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

std::optional<Instant> modified_of(const fs::EntryStatus& status) {
    if (status.modified_seconds < 0) return std::nullopt;
    return Instant{status.modified_seconds, status.modified_nanos, std::nullopt};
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

// The content of a regular file, or none; past the bound, or when the file
// changed while it was read, the run is told why. Unless `follow` is set, a
// path that has become a link since the walk is not read through.
std::optional<std::string> read_bounded(const std::string& path, std::string_view shown, bool follow) {
    std::expected<std::string, FileReadError> bytes =
        read_regular_file_bytes(path, RegularFileLimits{kFsReadBound, kFsUnsizedReadBound, follow});
    if (bytes) return std::move(*bytes);
    const FileReadError& error = bytes.error();
    // A file the system gives no size for is left unread past its smaller bound, untold.
    if (error.kind == FileReadError::Kind::TooLarge && error.cap == kFsReadBound)
        record_run_error("fs: " + std::string(shown) + ": " + std::to_string(error.size) + " bytes exceeds the " +
                         std::to_string(kFsReadBound) + "-byte bound on a file read into memory");
    // The reader's own message ends in the whole path, which `shown` already names.
    if (error.kind == FileReadError::Kind::Changed)
        record_run_error("fs: " + std::string(shown) + ": the file changed while it was read");
    return std::nullopt;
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
    const std::optional<std::string> root = canonical_path(path);
    if (!root) return std::unexpected(errno);
    FsAdapter adapter;
    std::vector<fs::WalkedEntry> walked = fs::walk_tree(*root, fs::WalkSettings{include_hidden, use_ignore_files});
    adapter.paths_.reserve(walked.size());
    adapter.types_.reserve(walked.size());
    adapter.statuses_.reserve(walked.size());
    adapter.children_.resize(walked.size());
    adapter.parents_.resize(walked.size());
    for (fs::WalkedEntry& entry : walked) {
        const NodeId id = adapter.paths_.size();
        adapter.paths_.push_back(std::move(entry.path));
        adapter.types_.push_back(entry.type);
        // What the walk read of a link is the link's own status, not its target's.
        if (entry.status && entry.type != S_IFLNK) adapter.statuses_.push_back({*entry.status, StatusState::Read});
        else adapter.statuses_.emplace_back();
        if (id == 0) continue;
        adapter.parents_[id] = entry.parent;
        adapter.children_[entry.parent].push_back(id);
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
    if (std::optional<std::string_view> type = type_trait(node)) out.emplace_back(*type);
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

bool FsAdapter::has_trait(NodeId node, std::string_view trait) const {
    if (!is_entry(node)) return false;
    if (type_trait(node) == trait) return true;
    const std::string& path = paths_[node];
    if (trait == "hidden") {
        const std::string_view last = last_component(path);
        return node != 0 && is_utf8(last) && last.starts_with('.');
    }
    const std::optional<std::string_view> extension = extension_of(path);
    if (!extension) return false;
    const std::string lower = ascii_lower(*extension);
    return kind_for_extension(lower) == trait || language_trait_for_extension(lower) == trait;
}

std::optional<NodeId> FsAdapter::entry_at(std::string_view path) const {
    if (paths_.empty()) return std::nullopt;
    const std::string& root = paths_[0];
    if (path == root) return 0;
    const std::size_t skip = root == "/" ? 1 : root.size() + 1;
    if (path.size() <= skip || !path.starts_with(root) || path[skip - 1] != '/') return std::nullopt;
    std::string_view rest = path.substr(skip);
    NodeId node = 0;
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // Siblings stand in the byte order of their names.
        const std::vector<NodeId>& siblings = children_[node];
        const auto at = std::lower_bound(siblings.begin(), siblings.end(), part, [&](NodeId sibling, std::string_view name) {
            return last_component(paths_[sibling]) < name;
        });
        if (at == siblings.end() || last_component(paths_[*at]) != part) return std::nullopt;
        node = *at;
        if (slash == std::string_view::npos) return node;
        rest = rest.substr(slash + 1);
    }
}

std::optional<std::string_view> FsAdapter::type_trait(NodeId node) const {
    switch (types_[node]) {
    case S_IFDIR: return "dir";
    case S_IFREG: return "file";
    case S_IFLNK: return "symlink";
    default: return std::nullopt;
    }
}

bool FsAdapter::is_link(NodeId node) const { return types_[node] == S_IFLNK; }

std::optional<std::string> FsAdapter::symlink_target(NodeId node) const {
    if (!is_link(node)) return std::nullopt;
    const std::string& path = paths_[node];
    std::string content(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), content.data(), content.size());
    if (n < 0) return std::nullopt;
    content.resize(static_cast<std::size_t>(n));
    if (!content.starts_with('/')) {
        const std::string parent = parent_path(path);
        if (parent.empty()) return std::nullopt;
        content = parent == "/" ? "/" + content : parent + "/" + content;
    }
    return canonical_path(content);
}

// Reading follows links, so a link may point anywhere; only a target inside
// the listed root is read through, as the links themselves only name entries
// of the tree. Any other entry was listed inside the root, through no link.
bool FsAdapter::reads_inside(NodeId node) const {
    if (!is_link(node) && types_[node] != 0) return true;
    const std::optional<std::string> target = canonical_path(paths_[node]);
    if (!target || paths_.empty()) return false;
    return *target == paths_[0] || path_is_inside(*target, paths_[0]);
}

std::optional<fs::EntryStatus> FsAdapter::followed_status(NodeId node) const {
    KeptStatus& kept = statuses_[node];
    if (kept.state == StatusState::Unread) {
        // An entry that was no link is not followed even if it has become one.
        std::optional<fs::EntryStatus> read;
        if (!is_link(node)) {
            read = fs::own_status(paths_[node]);
        } else if (struct stat info {}; ::stat(paths_[node].c_str(), &info) == 0) {
            read = fs::EntryStatus{static_cast<std::uint32_t>(info.st_mode), static_cast<std::int64_t>(info.st_size),
                                   static_cast<std::int64_t>(info.st_mtim.tv_sec),
                                   static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
        }
        kept = read ? KeptStatus{*read, StatusState::Read} : KeptStatus{{}, StatusState::Failed};
    }
    if (kept.state == StatusState::Failed) return std::nullopt;
    return kept.status;
}

NodeId FsAdapter::child_host(NodeId node) const {
    if (!is_entry(node) || !children_[node].empty()) return node;
    if (std::optional<std::string> target = symlink_target(node))
        if (std::optional<NodeId> found = entry_at(*target)) return *found;
    return node;
}

std::optional<Value> FsAdapter::default_value(NodeId node) const {
    if (!is_entry(node) || !reads_inside(node)) return std::nullopt;
    std::optional<std::string> bytes = read_bounded(paths_[node], locator(node), is_link(node));
    if (!bytes || !is_utf8(*bytes)) return std::nullopt;
    return Value::make_text(std::move(*bytes));
}

std::optional<Value> FsAdapter::metadata(NodeId node, std::string_view key) const {
    if (!is_entry(node) || !reads_inside(node)) return std::nullopt;
    // The extension is the name's, whatever the entry's status.
    if (key == "extension") {
        const std::optional<std::string_view> extension = path_extension(last_component(paths_[node]));
        if (!extension || extension->empty()) return std::nullopt;
        return Value::make_text(lossy(*extension));
    }
    if (key != "size" && key != "mode" && key != "is-dir" && key != "is-file" && key != "modified" &&
        key != "permissions")
        return std::nullopt;
    const std::optional<fs::EntryStatus> status = followed_status(node);
    if (!status) return std::nullopt;
    const std::uint32_t mode = status->mode;
    if (key == "size") return bytes_quantity(status->size);
    if (key == "mode") return Value::make_int(static_cast<std::int64_t>(mode));
    if (key == "is-dir") return Value::make_bool(S_ISDIR(mode));
    if (key == "is-file") return Value::make_bool(S_ISREG(mode));
    if (key == "modified") {
        std::optional<Instant> modified = modified_of(*status);
        if (!modified) return std::nullopt;
        return Value::make_instant(*modified);
    }
    return Value::make_text(octal(mode & 07777U));
}

std::vector<std::string_view> FsAdapter::property_metadata_keys(NodeId) const {
    return {"size", "modified", "extension", "is-dir", "is-file", "mode", "permissions"};
}

std::vector<Link> FsAdapter::links(NodeId node) const {
    if (!is_entry(node)) return {};
    if (std::optional<std::string> target = symlink_target(node))
        if (std::optional<NodeId> found = entry_at(*target)) return {Link{"target", *found}};
    return {};
}

std::vector<Link> FsAdapter::backlinks(NodeId node) const {
    std::vector<Link> out;
    if (!is_entry(node)) return out;
    for (NodeId other = 0; other < paths_.size(); ++other)
        if (std::optional<std::string> target = symlink_target(other); target && *target == paths_[node])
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
    if (!reads_inside(node)) return identity;
    if (const std::optional<fs::EntryStatus> status = followed_status(node))
        if (std::optional<Instant> modified = modified_of(*status)) {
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
