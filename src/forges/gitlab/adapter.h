// A GitLab instance as a tree, through the `glab` program's `api` command
// (so the instance and login glab is configured for serve): groups with
// their subgroups and projects, users with their projects, and under each
// project its files, open issues, open merge requests, releases and
// pipelines with their jobs; members, authors, assignees, reviewers and
// forks as links. Everything is fetched when an operation first needs it
// and kept for the adapter's life.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/adapter/adapter.h"
#include "forges/forge/api.h"
#include "forges/forge/nodes.h"

namespace tolvo::gitlab {

enum class GitlabKind : std::uint8_t { Root, Group, Project, User, Section, Item, Pipeline, Job, Dir, File };
// In this order a project lists them; their words name the nodes.
enum class GitlabSection : std::uint8_t { Files, Issues, Mrs, Releases, Pipelines };

struct GitlabError {
    enum class Kind : std::uint8_t { Target, Glab };
    Kind kind = Kind::Glab;
    std::string text;

    // "gitlab target: T (expected gitlab:[PATH])", or "glab: " and the text.
    std::string display() const;
};

class GitlabAdapter final : public Adapter {
public:
    // "gitlab:", then nothing (the client's login is checked), or the path
    // of a project, a group or a user, which must exist.
    static std::expected<GitlabAdapter, GitlabError> open(std::string_view target);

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

    // "/" and the names from the top: /a/b/c/issues/42.
    std::string locator(NodeId node) const { return nodes_.locator(node); }

private:
    GitlabAdapter();

    GitlabKind kind_of(NodeId node) const;
    NodeId push(GitlabKind kind, std::string name, NodeId parent, forge::SharedRecord record) const;
    NodeId group_node(const std::string& full_path, forge::SharedRecord record) const;
    NodeId project_node(const std::string& path, forge::SharedRecord record) const;
    NodeId user_node(const std::string& username, forge::SharedRecord record) const;
    NodeId item_node(const std::string& key, std::string name, NodeId parent, forge::SharedRecord record) const;
    NodeId pipeline_node(const std::string& project, std::int64_t id, NodeId section, forge::SharedRecord record) const;
    std::optional<NodeId> find_group(const std::string& path, forge::ApiFailure* failure = nullptr) const;
    std::optional<NodeId> find_project(const std::string& path, forge::ApiFailure* failure = nullptr) const;
    // A user made only once the forge knows the name.
    std::optional<NodeId> find_user(const std::string& username, forge::ApiFailure* failure = nullptr) const;
    forge::SharedRecord user_record(NodeId node) const;
    forge::SharedRecord project_record(NodeId node, bool full) const;
    forge::SharedRecord group_record(NodeId node) const;
    // The children as first listed; nothing when a request failed, so the
    // next call asks again.
    std::optional<std::vector<NodeId>> listing(NodeId node) const;
    std::optional<std::vector<NodeId>> list_projects(const forge::ApiPath& path) const;
    std::optional<std::vector<NodeId>> list_tree(NodeId node, const std::string& project, const std::string& path) const;
    std::vector<NodeId> lookup_number(NodeId section, std::string_view name) const;
    std::vector<Link> member_links(std::string_view kind, const std::string& path) const;
    std::optional<NodeId> author_of(NodeId item) const;
    std::optional<std::string> file_text(const std::string& project, const std::string& path) const;

    forge::ForgeApi api_;
    std::vector<NodeId> entry_ids_;
    mutable forge::ForgeNodes nodes_;
    mutable forge::InternMap group_ids_;
    mutable forge::InternMap project_ids_;
    mutable forge::InternMap user_ids_;
    mutable forge::InternMap item_ids_;  // issues, merge requests, releases and pipelines
    mutable std::unordered_set<std::string> full_projects_;
    mutable std::unordered_map<std::string, std::int64_t> access_levels_;
    mutable forge::FileTexts file_texts_;
};

}  // namespace tolvo::gitlab
