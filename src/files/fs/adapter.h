// A local directory shown as a tree: one node per listed entry, listed once
// at opening; types, metadata, contents and link targets are asked of the
// file system when an operation runs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo {

// The largest file whose content is read into memory as a value.
inline constexpr std::uint64_t kFsReadBound = 1073741824;
// The most read of a file whose size the system does not know (it reports
// 0, as files under /proc do): past it the file has no value, and the query
// goes on.
inline constexpr std::uint64_t kFsUnsizedReadBound = 16777216;

class FsAdapter final : public Adapter {
public:
    // Canonicalises the root and walks it; the system's error number when
    // the root cannot be resolved.
    static std::expected<FsAdapter, int> open(const std::string& path, bool include_hidden = false,
                                              bool use_ignore_files = true);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    bool walks_for_references() const override { return false; }
    bool declares_references() const override { return false; }
    std::vector<std::pair<std::string, NodeId>> root_locators() const override;
    NodeId child_host(NodeId node) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<std::string_view> property_metadata_keys(NodeId node) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;
    NodeIdentity node_identity(NodeId node) const override;
    std::pair<std::vector<NodeIdentity>, std::uint32_t> node_identities(NodeId node) const override;
    bool contains(NodeId node) const override;

    // The entry's path, invalid UTF-8 replaced.
    std::string locator(NodeId node) const;
    // The entry's path when reading through it stays inside the listed tree.
    std::optional<std::string> readable_path(NodeId node) const {
        if (!is_entry(node) || !reads_inside(paths_[node])) return std::nullopt;
        return paths_[node];
    }

    const std::vector<std::string>& paths() const { return paths_; }

private:
    FsAdapter() = default;
    bool is_entry(NodeId node) const { return node < paths_.size(); }
    std::optional<std::string> symlink_target(const std::string& path) const;
    // Whether reading through the path stays inside the listed tree.
    bool reads_inside(const std::string& path) const;

    std::vector<std::string> paths_;
    std::vector<std::vector<NodeId>> children_;
    std::vector<std::optional<NodeId>> parents_;
    std::unordered_map<std::string, NodeId> path_index_;
};

// The kind and language traits of a file name by its extension.
std::optional<std::string_view> kind_for_extension(std::string_view lower_extension);
std::optional<std::string_view> language_trait_for_extension(std::string_view lower_extension);

}  // namespace tolvo
