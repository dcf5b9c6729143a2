#include <utility>

#include "files/archive/archive.h"

namespace tolvo {

std::string normalize_member_path(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::string_view part = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    std::string out;
    for (std::string_view part : kept) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

ArchiveTree::ArchiveTree() { nodes_.emplace_back(); }

std::size_t ArchiveTree::append(std::size_t parent, std::string name) {
    ArchiveNode node;
    node.parent = parent;
    node.name = std::move(name);
    nodes_.push_back(std::move(node));
    const std::size_t index = nodes_.size() - 1;
    nodes_[parent].children.push_back(index);
    return index;
}

// Each missing ancestor is made from the outermost in, so a parent always
// comes before its children.
std::size_t ArchiveTree::ensure_dir(std::string_view path) {
    const std::string normal = normalize_member_path(path);
    if (normal.empty()) return 0;
    std::size_t parent = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = normal.find('/', at);
        const std::string prefix = normal.substr(0, slash);
        if (auto found = index_.find(prefix); found != index_.end()) {
            parent = found->second;
        } else {
            const std::size_t made = append(parent, normal.substr(at, slash == std::string::npos ? slash : slash - at));
            index_.emplace(prefix, made);
            parent = made;
        }
        if (slash == std::string::npos) return parent;
        at = slash + 1;
    }
}

std::size_t ArchiveTree::add_file(std::string_view path, std::size_t member, std::optional<std::uint64_t> size,
                                  std::optional<std::uint64_t> compressed) {
    const std::string normal = normalize_member_path(path);
    const std::size_t slash = normal.rfind('/');
    const std::size_t parent = slash == std::string::npos ? 0 : ensure_dir(std::string_view(normal).substr(0, slash));
    // A path that names no part of its own (".", "..", the empty path) keeps
    // its last stored part as its name, so that its node has a locator of its own.
    const std::string leaf = !normal.empty()               ? normal.substr(slash == std::string::npos ? 0 : slash + 1)
                             : path.rfind('/') == path.npos ? std::string(path)
                                                            : std::string(path.substr(path.rfind('/') + 1));
    const std::size_t made = append(parent, leaf);
    ArchiveNode& node = nodes_[made];
    node.is_file = true;
    node.member = member;
    node.size = size;
    node.compressed = compressed;
    index_[normal] = made;
    return made;
}

void MemoryMembers::add(std::string_view path, std::string_view bytes, std::uint64_t size) {
    std::expected<DecodedSource, SourceDecodeError> decoded = decode_source_text(options_, path, bytes);
    add_decoded(path, decoded ? std::optional<DecodedSource>(std::move(*decoded)) : std::nullopt, size);
}

void MemoryMembers::add_decoded(std::string_view path, std::optional<DecodedSource> decoded, std::uint64_t size) {
    const std::size_t member = texts_.size();
    if (decoded) {
        decodings_.push_back(MemberDecoding{std::move(decoded->encoding), decoded->replaced});
        texts_.push_back(std::move(decoded->text));
    } else {
        decodings_.emplace_back();
        texts_.emplace_back();
    }
    tree_.add_file(path, member, size, std::nullopt);
}

ArchiveContents MemoryMembers::finish() && {
    return ArchiveContents{std::move(tree_).take(), std::move(texts_), std::move(decodings_)};
}

}  // namespace tolvo
