// A local directory shown as a tree: one node per listed entry, listed once
// at opening with each entry's type. An entry's status is read once, when
// metadata first needs it, and kept; contents and link targets are asked of
// the file system when an operation runs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"
#include "files/fs/walk.h"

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
    bool has_trait(NodeId node, std::string_view trait) const override;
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
        if (!is_entry(node) || !reads_inside(node)) return std::nullopt;
        return paths_[node];
    }

    const std::vector<std::string>& paths() const { return paths_; }

private:
    FsAdapter() = default;
    bool is_entry(NodeId node) const { return node < paths_.size(); }
    // Whether the walk saw the entry as a symbolic link.
    bool is_link(NodeId node) const;
    std::optional<std::string> symlink_target(NodeId node) const;
    // Whether reading through the entry stays inside the listed tree.
    bool reads_inside(NodeId node) const;
    // The entry's status following links, read on first need and kept.
    std::optional<fs::EntryStatus> followed_status(NodeId node) const;
    // The entry whose path is the given canonical path, found name by name from the root.
    std::optional<NodeId> entry_at(std::string_view path) const;
    // The type trait the walk saw, if any.
    std::optional<std::string_view> type_trait(NodeId node) const;

    // A status not yet read, read, or not readable.
    enum class StatusState : std::uint8_t { Unread, Read, Failed };
    struct KeptStatus {
        fs::EntryStatus status;
        StatusState state = StatusState::Unread;
    };

    std::vector<std::string> paths_;
    std::vector<std::uint32_t> types_;          // file-type bits of each entry's own mode
    mutable std::vector<KeptStatus> statuses_;  // following links
    std::vector<std::vector<NodeId>> children_;
    std::vector<std::optional<NodeId>> parents_;

};

// The kind and language traits of a file name by its extension.
std::optional<std::string_view> kind_for_extension(std::string_view lower_extension);
std::optional<std::string_view> language_trait_for_extension(std::string_view lower_extension);

}  // namespace tolvo
