// A program run as a source: every operation of the contract that the
// protocol serves becomes one request to the child and is answered from its
// reply (or from the reply cache). A failed exchange records its "serve: ..."
// text as the run's failure, so that a broken child fails the run instead of
// leaving nodes out; the operation then answers its default.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "open/serve/error.h"

namespace tolvo {

class ServeChannel;

class ServeAdapter final : public Adapter {
public:
    static std::expected<ServeAdapter, ServeError> open(std::string_view command, const ServeLimits& limits = {});

    ServeAdapter(ServeAdapter&&) noexcept;
    ServeAdapter& operator=(ServeAdapter&&) noexcept;
    ~ServeAdapter() override;

    // One exchange with the child (see ServeChannel::call).
    std::expected<nlohmann::json, ServeError> call(const nlohmann::ordered_json& request) const;

    NodeId root() const override;
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    PropertyList properties(NodeId node) const override;
    bool walks_for_references() const override;
    std::vector<NodeId> non_tree_nodes() const override;
    NodeId child_host(NodeId node) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view property) const override;

    // The child's locator of the node; "/" when it gives none.
    std::string locator(NodeId node) const;

private:
    explicit ServeAdapter(std::unique_ptr<ServeChannel> channel);
    std::unique_ptr<ServeChannel> channel_;
};

}  // namespace tolvo
