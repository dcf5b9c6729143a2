#include <algorithm>
#include <limits>

#include "core/adapter/estimate_walk.h"
#include "exec/run/frame.h"
#include "files/archive/archive.h"

namespace tolvo {

ArchiveAdapter::ArchiveAdapter(ArchiveContents contents, DecodeOptions options, std::optional<ZipBacking> zip)
    : nodes_(std::move(contents.nodes)),
      options_(std::move(options)),
      member_texts_(std::move(contents.texts)),
      member_decodings_(std::move(contents.decodings)),
      zip_(std::move(zip)) {}

std::vector<NodeId> ArchiveAdapter::children(NodeId node) const {
    const ArchiveNode* n = node_at(node);
    return n != nullptr ? n->children : std::vector<NodeId>{};
}

std::optional<std::string> ArchiveAdapter::name(NodeId node) const {
    const ArchiveNode* n = node_at(node);
    if (n == nullptr || n->name.empty()) return std::nullopt;
    return n->name;
}

std::optional<NodeId> ArchiveAdapter::parent(NodeId node) const {
    const ArchiveNode* n = node_at(node);
    if (n == nullptr || !n->parent) return std::nullopt;
    return *n->parent;
}

std::vector<std::string> ArchiveAdapter::traits(NodeId node) const {
    const ArchiveNode* n = node_at(node);
    if (n == nullptr || node == 0) return {};
    return {n->is_file ? "file" : "dir"};
}

std::optional<Value> ArchiveAdapter::default_value(NodeId node) const {
    const ArchiveNode* n = node_at(node);
    if (n == nullptr || !n->is_file) return std::nullopt;
    std::optional<std::string> text = member_text(n->member);
    if (!text) return std::nullopt;
    return Value::make_text(std::move(*text));
}

std::optional<Value> ArchiveAdapter::metadata(NodeId node, std::string_view key) const {
    const ArchiveNode* n = node_at(node);
    if (n == nullptr) return std::nullopt;
    if (key == "size" && n->size)
        return bytes_quantity(static_cast<std::int64_t>(std::min<std::uint64_t>(*n->size, INT64_MAX)));
    if (key == "compressed" && n->compressed)
        return Value::make_int(static_cast<std::int64_t>(std::min<std::uint64_t>(*n->compressed, INT64_MAX)));
    if (key == "n-entries" && node == 0) return Value::make_int(static_cast<std::int64_t>(nodes_.size() - 1));
    if ((key == "encoding" || key == "replaced") && n->is_file) {
        if (n->member >= member_decodings_.size()) return std::nullopt;
        if (!member_decodings_[n->member]) (void)member_text(n->member);
        const std::optional<MemberDecoding>& decoding = member_decodings_[n->member];
        if (!decoding) return std::nullopt;
        if (key == "encoding") return Value::make_text(decoding->encoding);
        return Value::make_int(static_cast<std::int64_t>(std::min<std::uint64_t>(decoding->replaced, INT64_MAX)));
    }
    return std::nullopt;
}

std::optional<Estimate> ArchiveAdapter::walk_path(std::span<const std::string> names,
                                                  const StepRequest& request) const {
    return tree_estimate_walk(*this, names, request, Latency::Memory, [this](NodeId node) -> std::optional<std::uint64_t> {
        const ArchiveNode* n = node_at(node);
        if (n == nullptr || !n->size) return std::nullopt;
        return *n->size > static_cast<std::uint64_t>(INT64_MAX) ? 0 : *n->size;
    });
}

std::string ArchiveAdapter::locator(NodeId node) const {
    std::vector<std::string_view> names;
    // A parent always has a smaller index, so the walk up ends at the root.
    for (const ArchiveNode* n = node_at(node); n != nullptr && n->parent; n = node_at(*n->parent))
        names.push_back(n->name);
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        out += '/';
        // The names a step would read as the root or a parent are written as quoted names.
        const bool quoted = it->empty() || *it == "." || *it == "..";
        if (quoted) out += '"';
        out += *it;
        if (quoted) out += '"';
    }
    return out.empty() ? "/" : out;
}

std::optional<std::string> ArchiveAdapter::member_text(std::size_t member) const {
    if (member < member_texts_.size() && member_texts_[member]) return *member_texts_[member];
    if (!zip_) return std::nullopt;
    return read_zip_member(member);
}

std::optional<std::string> ArchiveAdapter::read_zip_member(std::size_t member) const {
    if (member >= zip_->zip_indexes.size()) return std::nullopt;
    const zip::ZipEntry& entry = zip_->reader.entries()[zip_->zip_indexes[member]];
    if (entry.encrypted()) return std::nullopt;
    // The texts one archive holds stay under the bound together, so a member
    // is refused once its declared size would take the sum past it.
    const std::uint64_t room = ARCHIVE_MEMORY_BOUND - std::min(held_bytes_, ARCHIVE_MEMORY_BOUND);
    if (entry.size > room) {
        const std::uint64_t total = entry.size > ARCHIVE_MEMORY_BOUND ? entry.size : held_bytes_ + entry.size;
        record_run_error("archive: " + zip_->member_names[member] + ": " + std::to_string(total) +
                         " bytes decompressed exceeds the " + std::to_string(ARCHIVE_MEMORY_BOUND) +
                         "-byte bound on a member read into memory");
        return std::nullopt;
    }
    std::expected<std::string, zip::ZipError> bytes = zip_->reader.read(zip_->zip_indexes[member], entry.size);
    if (!bytes) return std::nullopt;
    std::expected<DecodedSource, SourceDecodeError> decoded =
        decode_owned_source_text(options_, zip_->member_names[member], std::move(*bytes));
    if (!decoded) return std::nullopt;
    held_bytes_ += entry.size;
    member_decodings_[member] = MemberDecoding{std::move(decoded->encoding), decoded->replaced};
    member_texts_[member] = std::move(decoded->text);
    return *member_texts_[member];
}

namespace {

std::string relative_path(const ArchiveAdapter& adapter, std::size_t node) {
    std::string path = adapter.locator(node);
    path.erase(0, std::min(path.find_first_not_of('/'), path.size()));
    return path;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> archive_member_texts(const ArchiveAdapter& adapter) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < adapter.nodes().size(); ++i) {
        const ArchiveNode& node = adapter.nodes()[i];
        if (!node.is_file) continue;
        std::optional<std::string> text = adapter.member_text(node.member);
        if (!text) continue;
        out.emplace_back(relative_path(adapter, i), std::move(*text));
    }
    return out;
}

std::vector<std::string> archive_undecodable_members(const ArchiveAdapter& adapter) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < adapter.nodes().size(); ++i) {
        const ArchiveNode& node = adapter.nodes()[i];
        if (!node.is_file || adapter.member_text(node.member)) continue;
        out.push_back(relative_path(adapter, i));
    }
    return out;
}

}  // namespace tolvo
