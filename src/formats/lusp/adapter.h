// A document of the lusp family shown as a tree: the namespaces of its namepaths are inner
// nodes, every data point a leaf named by its field, carrying its value converted to a typed
// value (number, boolean, text, instant, quantity, duration), its declared type and unit, and
// its provenance, which the node identities report.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "libs/lusp/error.h"
#include "libs/lusp/resolver.h"
#include "libs/lusp/units.h"

namespace tolvo {

struct LuspProvenance {
  std::string source;
  std::optional<std::string> timestamp;
  std::optional<std::string> dpid;
};

struct LuspPoint {
  std::vector<LuspProvenance> provenance;
  std::optional<std::string> type;
  std::optional<std::string> unit;
  Value value;
  std::uint32_t elided = 0;
};

struct LuspNode {
  std::uint32_t parent = UINT32_MAX;  // none for the root
  std::uint32_t point = UINT32_MAX;   // index into the points, on data point nodes only
  std::string name;
  std::vector<std::uint32_t> children;
};

struct LuspSource {
  std::string id;
  std::string uri;
};

class LuspAdapter final : public Adapter {
public:
  // A lusp source (compiled against the libraries its directory's "lusp.lusp" names), a stream
  // with variables, or a canonical stream. `directory` is the file's directory, when it has one.
  static std::expected<LuspAdapter, lusp::LuspError> open_lusp_source(std::string_view text,
                                                                     std::optional<std::string> directory);
  static std::expected<LuspAdapter, lusp::LuspError> open_wusp_stream(std::string_view text,
                                                                     std::optional<std::string> directory);
  static std::expected<LuspAdapter, lusp::LuspError> open_musp_stream(std::string_view text,
                                                                     std::optional<std::string> directory);

  NodeId root() const override { return 0; }
  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  PropertyList properties(NodeId) const override { return {}; }
  bool walks_for_references() const override { return true; }
  bool declares_references() const override { return false; }
  bool has_trait(NodeId, std::string_view) const override { return false; }
  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> metadata(NodeId node, std::string_view key) const override;
  NodeIdentity node_identity(NodeId node) const override;
  bool contains(NodeId node) const override;
  std::pair<std::vector<NodeIdentity>, std::uint32_t> node_identities(NodeId node) const override;
  std::optional<UnitReading> parse_unit(std::string_view text) const override;

  // "/" for the root; "/a/b" for a namespace; "/a/b::f" for a data point ("::f" under the root).
  std::string locator(NodeId node) const;

private:
  LuspAdapter() = default;
  // The resolver is made on first need when none is given.
  static std::expected<LuspAdapter, lusp::LuspError> build(std::string_view canonical,
                                                          const std::optional<std::string>& directory,
                                                          std::optional<lusp::LuspResolver>& resolver);

  const LuspNode* at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }
  const LuspPoint* point_of(NodeId node) const;
  const LuspSource* declared(std::string_view id) const;

  std::vector<LuspNode> nodes_;
  std::vector<LuspPoint> points_;
  std::vector<LuspSource> sources_;
  lusp::UnitTable units_;
};

}  // namespace tolvo
