// GitHub as a tree, through the `gh` program's `api` command (so the user's
// own login and host serve): the users and organizations under the root by
// login, their repositories, each repository's files, issues, pulls and
// releases, and links between users, repositories and items. Everything is
// fetched when an operation first needs it and kept for the adapter's life;
// users, repositories and items are interned, so a node found through a
// listing, a link or a name is always the same node.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "forges/forge/api.h"
#include "forges/forge/nodes.h"

namespace tolvo::github {

enum class GithubKind : std::uint8_t { Root, User, Repo, Section, Item, Dir, File };
// In this order a repository lists them; their words name the nodes.
enum class GithubSection : std::uint8_t { Files, Issues, Pulls, Releases };

struct GithubError {
    enum class Kind : std::uint8_t { Target, Gh };
    Kind kind = Kind::Gh;
    std::string text;

    // "github target: T (expected github:[OWNER[/REPO]])", or "gh: " and the text.
    std::string display() const;
};

class GithubAdapter final : public Adapter {
public:
    // "github:", then nothing (the client's login is checked), an owner, or
    // OWNER/REPO; the named user or repository must exist.
    static std::expected<GithubAdapter, GithubError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override { return nodes_.name(node); }
    std::optional<NodeId> parent(NodeId node) const override { return nodes_.parent(node); }
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view name) const override;

    // "/" and the names from the top: /octo/tools/issues/42.
    std::string locator(NodeId node) const { return nodes_.locator(node); }

private:
    GithubAdapter();

    GithubKind kind_of(NodeId node) const;
    NodeId user_node(const std::string& login, forge::SharedRecord record) const;
    NodeId repo_node(const std::string& full_name, forge::SharedRecord record) const;
    NodeId item_node(const std::string& key, std::string name, NodeId parent, forge::SharedRecord record) const;
    // The node's record, fetched whole when it lacks what only the full one
    // holds; a failed fetch leaves the record it had, and tells `failure`
    // why when one is given.
    forge::SharedRecord user_record(NodeId node, forge::ApiFailure* failure = nullptr) const;
    forge::SharedRecord repo_record(NodeId node, bool full, forge::ApiFailure* failure = nullptr) const;
    forge::SharedRecord fetched_record(NodeId node, forge::SharedRecord record,
                                       std::expected<json::JsonValue, forge::ApiFailure> fetched,
                                       forge::ApiFailure* failure) const;
    // The children as first listed; nothing when a request failed, so the
    // next call asks again.
    std::optional<std::vector<NodeId>> listing(NodeId node) const;
    std::optional<std::vector<NodeId>> list_contents(NodeId node, const std::string& full_name,
                                                     const std::string& path) const;
    std::optional<NodeId> numbered_item(NodeId section, const std::string& full_name, json::JsonValue item) const;
    std::optional<std::string> file_text(const std::string& full_name, const std::string& path) const;
    std::optional<NodeId> item_user(NodeId item) const;

    forge::ForgeApi api_;
    std::vector<NodeId> entry_ids_;
    mutable forge::ForgeNodes nodes_;
    mutable forge::InternMap user_ids_;
    mutable forge::InternMap repo_ids_;
    mutable forge::InternMap item_ids_;
    mutable std::unordered_map<std::string, std::int64_t> contribution_counts_;
    mutable forge::FileTexts file_texts_;
};

// The request path of a repository: "/repos/", the owner and the rest of
// the full name, each one segment.
forge::ApiPath repo_path(std::string_view full_name);

}  // namespace tolvo::github
