#include "formats/lusp/adapter.h"

#include <algorithm>

namespace tolvo {

const LuspPoint* LuspAdapter::point_of(NodeId node) const {
  const LuspNode* n = at(node);
  return n == nullptr || n->point == UINT32_MAX ? nullptr : &points_[n->point];
}

const LuspSource* LuspAdapter::declared(std::string_view id) const {
  for (const LuspSource& source : sources_)
    if (source.id == id) return &source;
  return nullptr;
}

std::vector<NodeId> LuspAdapter::children(NodeId node) const {
  const LuspNode* n = at(node);
  if (n == nullptr) return {};
  return std::vector<NodeId>(n->children.begin(), n->children.end());
}

std::optional<std::string> LuspAdapter::name(NodeId node) const {
  if (node == 0) return std::nullopt;
  const LuspNode* n = at(node);
  if (n == nullptr) return std::nullopt;
  return n->name;
}

std::optional<NodeId> LuspAdapter::parent(NodeId node) const {
  const LuspNode* n = at(node);
  if (n == nullptr || n->parent == UINT32_MAX) return std::nullopt;
  return n->parent;
}

std::optional<Value> LuspAdapter::property(NodeId node, std::string_view name) const {
  const LuspNode* n = at(node);
  if (n == nullptr) return std::nullopt;
  for (std::uint32_t child : n->children) {
    const LuspNode& c = nodes_[child];
    if (c.point != UINT32_MAX && c.name == name) return points_[c.point].value;
  }
  return std::nullopt;
}

std::optional<Value> LuspAdapter::default_value(NodeId node) const {
  const LuspPoint* point = point_of(node);
  if (point == nullptr) return std::nullopt;
  return point->value;
}

std::optional<Value> LuspAdapter::metadata(NodeId node, std::string_view key) const {
  const LuspPoint* point = point_of(node);
  if (point == nullptr) return std::nullopt;
  const LuspProvenance* first = point->provenance.empty() ? nullptr : &point->provenance.front();
  if (key == "type") return point->type ? std::optional<Value>(Value::make_text(*point->type)) : std::nullopt;
  if (key == "unit") return point->unit ? std::optional<Value>(Value::make_text(*point->unit)) : std::nullopt;
  if (key == "dpid")
    return first && first->dpid ? std::optional<Value>(Value::make_text(*first->dpid)) : std::nullopt;
  if (key == "source")
    return first && !first->source.empty() ? std::optional<Value>(Value::make_text(first->source)) : std::nullopt;
  if (key == "sources") {
    ValueList sources;
    for (const LuspProvenance& entry : point->provenance)
      if (!entry.source.empty()) sources.push_back(Value::make_text(entry.source));
    return make_list_value(std::move(sources));
  }
  if (key == "timestamp")
    return first && first->timestamp ? std::optional<Value>(Value::make_text(*first->timestamp)) : std::nullopt;
  if (key == "source-uri") {
    if (first == nullptr || first->source.empty()) return std::nullopt;
    const LuspSource* source = declared(first->source);
    return source ? std::optional<Value>(Value::make_text(source->uri)) : std::nullopt;
  }
  return std::nullopt;
}

std::pair<std::vector<NodeIdentity>, std::uint32_t> LuspAdapter::node_identities(NodeId node) const {
  const LuspPoint* point = point_of(node);
  if (point == nullptr) return {{}, 0};
  std::vector<NodeIdentity> identities;
  for (const LuspProvenance& entry : point->provenance) {
    NodeIdentity identity;
    if (!entry.source.empty()) {
      const LuspSource* source = declared(entry.source);
      identity.source = source ? source->uri : entry.source;
    }
    identity.node = entry.dpid;
    if (entry.timestamp) {
      identity.instant = parse_iso_instant(*entry.timestamp);
      if (!identity.instant) identity.instant = parse_compact_instant(*entry.timestamp);
      identity.instant_from = kInstantFromNode;
    }
    if (!identity.source && !identity.instant && !identity.node) continue;
    identities.push_back(std::move(identity));
  }
  return {std::move(identities), point->elided};
}

NodeIdentity LuspAdapter::node_identity(NodeId node) const {
  std::pair<std::vector<NodeIdentity>, std::uint32_t> identities = node_identities(node);
  if (identities.first.empty()) return {};
  return std::move(identities.first.front());
}

bool LuspAdapter::contains(NodeId node) const {
  if (node == 0) return true;
  return guarded_membership(*this, node);
}

std::optional<UnitReading> LuspAdapter::parse_unit(std::string_view text) const {
  std::optional<lusp::ResolvedUnit> unit = lusp::parse_lusp_unit(text, units_);
  if (!unit) return std::nullopt;
  return UnitReading{unit->scale, unit->base};
}

std::string LuspAdapter::locator(NodeId node) const {
  const LuspNode* n = at(node);
  if (node == 0 || n == nullptr) return "/";
  std::vector<const std::string*> names;
  const std::string* field = n->point != UINT32_MAX ? &n->name : nullptr;
  std::uint32_t up = field ? n->parent : static_cast<std::uint32_t>(node);
  while (up != 0 && up != UINT32_MAX) {
    names.push_back(&nodes_[up].name);
    up = nodes_[up].parent;
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    out += '/';
    out += **it;
  }
  if (field) {
    out += "::";
    out += *field;
  }
  return out;
}

}  // namespace tolvo
