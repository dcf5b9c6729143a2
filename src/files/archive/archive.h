// An archive file shown as a tree of its members: zip (member texts read on
// demand), and tar in five streams, 7z, RAR, CHM and MHTML (read whole while
// opening). Every member's content is decoded into text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/encoding/encoding.h"
#include "formats/zip/reader.h"

namespace tolvo {

// The decompressed bytes one opening may hold, and the declared size of a
// zip member that may be read into memory.
inline constexpr std::uint64_t ARCHIVE_MEMORY_BOUND = 1073741824;

struct ArchiveNode {
    std::optional<std::size_t> parent;  // none for the root
    bool is_file = false;
    std::size_t member = 0;  // files: the member number
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> compressed;  // zip members only
    std::string name;                         // empty for the root
    std::vector<NodeId> children;
};

struct MemberDecoding {
    std::string encoding;
    std::uint64_t replaced = 0;
};

struct ArchiveError {
    enum class Kind : std::uint8_t { Io, Zip, Format, TooLarge, SevenZ, Chm, Rar, Undecoded, Name };
    Kind kind = Kind::Format;
    std::string text;         // the carried text, or the member name of TooLarge
    std::uint64_t limit = 0;  // TooLarge

    std::string message() const;
};

// Member paths made canonical: "." and empty parts dropped, ".." taking back
// the last part kept, so no path leaves the tree.
std::string normalize_member_path(std::string_view path);

// The node list every reader builds, with its index from path to node.
class ArchiveTree {
public:
    ArchiveTree();
    std::size_t ensure_dir(std::string_view path);
    std::size_t add_file(std::string_view path, std::size_t member, std::optional<std::uint64_t> size,
                         std::optional<std::uint64_t> compressed);
    std::vector<ArchiveNode> take() && { return std::move(nodes_); }

private:
    std::size_t append(std::size_t parent, std::string name);

    std::vector<ArchiveNode> nodes_;
    std::unordered_map<std::string, std::size_t> index_;
};

// What a reader hands over: the tree, and per file member its text and
// decoding (empty where the text does not decode, or is not read yet).
struct ArchiveContents {
    std::vector<ArchiveNode> nodes;
    std::vector<std::optional<std::string>> texts;
    std::vector<std::optional<MemberDecoding>> decodings;
};

// A reader's running collection of members decoded while opening.
class MemoryMembers {
public:
    explicit MemoryMembers(const DecodeOptions& options) : options_(options) {}
    ArchiveTree& tree() { return tree_; }
    // Adds a file member whose text decodes by the options, with `name` given
    // to the sniffer.
    void add(std::string_view path, std::string_view bytes, std::uint64_t size);
    // Adds a member already decoded (or not decodable).
    void add_decoded(std::string_view path, std::optional<DecodedSource> decoded, std::uint64_t size);
    ArchiveContents finish() &&;

private:
    const DecodeOptions& options_;
    ArchiveTree tree_;
    std::vector<std::optional<std::string>> texts_;
    std::vector<std::optional<MemberDecoding>> decodings_;
};

class ArchiveAdapter final : public Adapter {
public:
    struct ZipBacking {
        zip::ZipReader reader;
        std::vector<std::string> member_names;
        std::vector<std::size_t> zip_indexes;
    };

    ArchiveAdapter(ArchiveContents contents, DecodeOptions options, std::optional<ZipBacking> zip = std::nullopt);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    bool walks_for_references() const override { return true; }
    bool declares_references() const override { return false; }
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;

    // "/" and the names from the root's child down to the node.
    std::string locator(NodeId node) const;

    // The member's text, decoded on first use for zip; none when it cannot
    // be read or decoded.
    std::optional<std::string> member_text(std::size_t member) const;

    const std::vector<ArchiveNode>& nodes() const { return nodes_; }

private:
    const ArchiveNode* node_at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }
    std::optional<std::string> read_zip_member(std::size_t member) const;

    std::vector<ArchiveNode> nodes_;
    DecodeOptions options_;
    mutable std::vector<std::optional<std::string>> member_texts_;
    mutable std::vector<std::optional<MemberDecoding>> member_decodings_;
    std::optional<ZipBacking> zip_;
    mutable std::uint64_t held_bytes_ = 0;  // zip: bytes of the texts decoded so far
};

// Recognises the format and reads the archive; the bound caps the
// decompressed bytes held while reading (tar, 7z, RAR, CHM).
std::expected<ArchiveAdapter, ArchiveError> open_archive_bounded(const std::string& path,
                                                                  const DecodeOptions& options, std::uint64_t bound);
std::expected<ArchiveAdapter, ArchiveError> open_archive(const std::string& path, const DecodeOptions& options);

bool is_archive_extension(std::string_view extension);
bool is_document_container_extension(std::string_view extension);

// (path without leading "/", text) of every member that has a text, and the
// paths of those that have none.
std::vector<std::pair<std::string, std::string>> archive_member_texts(const ArchiveAdapter& adapter);
std::vector<std::string> archive_undecodable_members(const ArchiveAdapter& adapter);

}  // namespace tolvo
