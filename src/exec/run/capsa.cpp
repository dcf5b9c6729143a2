#include "exec/run/capsa.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace tolvo {

CapsaMembers::CapsaMembers(CapsaList list)
    : list_(std::make_shared<CapsaList>(std::move(list))), end_(list_->size()) {}

CapsaMembers::CapsaMembers(std::shared_ptr<CapsaList> shared, std::size_t begin, std::size_t end)
    : list_(std::move(shared)), begin_(begin), end_(end) {}

std::span<const Capsa> CapsaMembers::view() const {
    if (!list_) return {};
    return std::span<const Capsa>(*list_).subspan(begin_, end_ - begin_);
}

CapsaList CapsaMembers::take() {
    const bool whole = begin_ == 0 && list_ && end_ == list_->size();
    if (whole && list_.use_count() == 1) return release_list();
    const std::span<const Capsa> shown = view();
    CapsaList out(shown.begin(), shown.end());
    release_list();
    return out;
}

CapsaList CapsaMembers::release_list() {
    CapsaList out;
    if (list_ && list_.use_count() == 1) out = std::move(*list_);
    list_.reset();
    begin_ = end_ = 0;
    return out;
}

Capsa::~Capsa() {
    // Groups nest as deep as the pipeline made them; their release stays off the stack.
    CapsaList pending = members.release_list();
    while (!pending.empty()) {
        Capsa last = std::move(pending.back());
        pending.pop_back();
        for (Capsa& member : last.members.release_list()) pending.push_back(std::move(member));
    }
}

InheritedState inherited_state(const Capsa& parent) {
    return InheritedState{parent.registers, parent.captures, parent.named_captures,
                          parent.marks,     parent.edges,    parent.bound_nodes};
}

Capsa new_capsa(NodeId node, std::optional<Value> topic) {
    Capsa capsa;
    capsa.topic = std::move(topic);
    capsa.node = node;
    return capsa;
}

Capsa derive_capsa(const InheritedState& parent, NodeId node, std::optional<Value> topic,
                   Provenance provenance) {
    Capsa capsa;
    capsa.registers.assign(parent.registers.begin(), parent.registers.end());
    capsa.topic = std::move(topic);
    capsa.provenance = std::move(provenance);
    capsa.captures.assign(parent.captures.begin(), parent.captures.end());
    capsa.named_captures.assign(parent.named_captures.begin(), parent.named_captures.end());
    capsa.marks.assign(parent.marks.begin(), parent.marks.end());
    capsa.bound_nodes.assign(parent.bound_nodes.begin(), parent.bound_nodes.end());
    capsa.edges.assign(parent.edges.begin(), parent.edges.end());
    capsa.node = node;
    return capsa;
}

Capsa clone_capsa(const Capsa& capsa) { return capsa; }

std::pair<Value, Provenance> capsa_topic_and_origin(Capsa capsa) {
    Value topic = capsa.topic ? std::move(*capsa.topic) : Value::null();
    return {std::move(topic), std::move(capsa.provenance)};
}

CapsaList capsae_from_values(const Capsa& templ, std::vector<Value> values, const Provenance& provenance) {
    CapsaList out;
    out.reserve(values.size());
    for (Value& value : values) {
        Capsa capsa = clone_capsa(templ);
        capsa.topic = std::move(value);
        capsa.provenance = provenance;
        out.push_back(std::move(capsa));
    }
    return out;
}

namespace {

struct EdgeHash {
    std::size_t operator()(const ArrivedEdge* edge) const {
        std::size_t h = std::hash<std::string>{}(edge->label);
        h ^= std::hash<NodeId>{}(edge->source) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<NodeId>{}(edge->target) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};
struct EdgeEqual {
    bool operator()(const ArrivedEdge* a, const ArrivedEdge* b) const { return *a == *b; }
};

}  // namespace

void keep_distinct_edges(std::vector<ArrivedEdge>& edges) {
    if (edges.size() < 2) return;
    std::vector<ArrivedEdge> kept;
    kept.reserve(edges.size());  // no reallocation: the set points into it
    std::unordered_set<const ArrivedEdge*, EdgeHash, EdgeEqual> seen;
    seen.reserve(edges.size());
    for (ArrivedEdge& edge : edges) {
        if (seen.contains(&edge)) continue;
        kept.push_back(std::move(edge));
        seen.insert(&kept.back());
    }
    edges = std::move(kept);
}

void absorb_repeat_capsa(Capsa& kept, const Capsa& repeat) {
    provenance_absorb(kept.provenance, repeat.provenance);
    const std::size_t shared = std::min(kept.registers.size(), repeat.registers.size());
    for (std::size_t i = 0; i < shared; ++i)
        provenance_absorb(kept.registers[i].provenance, repeat.registers[i].provenance);
}

}  // namespace tolvo
