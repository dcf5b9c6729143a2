#pragma once

// The capsa: one item of a pipeline. It stands for one node, optionally carries a topic, and
// carries what the query collected for it on its way (registers, provenance, group members,
// captures, marks, bound nodes and the edges by which its node was reached).

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/value/value.h"
#include "exec/run/provenance.h"

namespace tolvo {

// One pushed value.
struct RegisterEntry {
    Provenance provenance;
    std::optional<std::string> name;
    Value value;
    NodeId node = 0;
    std::uint32_t ord = 0;
};

struct NamedCapture {
    std::string name;
    std::string text;
    friend bool operator==(const NamedCapture&, const NamedCapture&) = default;
};

// A node marked during navigation, optionally named.
struct MarkEntry {
    std::optional<std::string> name;
    NodeId node = 0;
    friend bool operator==(const MarkEntry&, const MarkEntry&) = default;
};

// An edge by which a node was reached: the arguments of the adapter's link-property lookup.
struct ArrivedEdge {
    std::string label;
    NodeId source = 0;
    NodeId target = 0;
    friend bool operator==(const ArrivedEdge&, const ArrivedEdge&) = default;
};

struct Capsa;
using CapsaList = std::vector<Capsa>;

// The members of a group capsa: a run of capsae of a list that other groups may share (the
// windows over one context all show runs of that context), never changed while shared.
class CapsaMembers {
public:
    CapsaMembers() = default;
    CapsaMembers(CapsaList list);
    CapsaMembers(std::shared_ptr<CapsaList> shared, std::size_t begin, std::size_t end);
    CapsaMembers(const CapsaMembers&) = default;
    CapsaMembers& operator=(const CapsaMembers&) = default;
    // A moved-from list shows no members.
    CapsaMembers(CapsaMembers&& other) noexcept
        : list_(std::move(other.list_)), begin_(std::exchange(other.begin_, 0)), end_(std::exchange(other.end_, 0)) {}
    CapsaMembers& operator=(CapsaMembers&& other) noexcept {
        list_ = std::move(other.list_);
        begin_ = std::exchange(other.begin_, 0);
        end_ = std::exchange(other.end_, 0);
        return *this;
    }

    std::span<const Capsa> view() const;
    operator std::span<const Capsa>() const { return view(); }
    const Capsa* begin() const;
    const Capsa* end() const;
    const Capsa& operator[](std::size_t i) const;
    std::size_t size() const { return end_ - begin_; }
    bool empty() const { return begin_ == end_; }

    // The members as a list of their own, leaving none: moved when nothing else holds them,
    // else copied.
    CapsaList take();
    // Every capsa of the whole list when nothing else holds it (the run shown and the rest),
    // else none; either way this holds no list any more.
    CapsaList release_list();
    void clear();

private:
    std::shared_ptr<CapsaList> list_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

struct Capsa {
    std::vector<RegisterEntry> registers;
    std::optional<Value> topic;
    Provenance provenance;
    CapsaMembers members;
    std::vector<std::string> captures;
    std::vector<NamedCapture> named_captures;
    std::vector<MarkEntry> marks;
    std::vector<std::optional<NodeId>> bound_nodes;
    std::vector<ArrivedEdge> edges;
    NodeId node = 0;

    Capsa() = default;
    Capsa(const Capsa&) = default;
    Capsa(Capsa&&) noexcept = default;
    Capsa& operator=(const Capsa&) = default;
    Capsa& operator=(Capsa&&) noexcept = default;
    // Members are released iteratively, so deeply nested groups cannot exhaust the stack.
    ~Capsa();
};

inline const Capsa* CapsaMembers::begin() const { return view().data(); }
inline const Capsa* CapsaMembers::end() const { return begin() + size(); }
inline const Capsa& CapsaMembers::operator[](std::size_t i) const { return view()[i]; }
// Out of the class: dropping the released list needs Capsa complete.
inline void CapsaMembers::clear() { release_list(); }

// What a derived capsa inherits from its parent (read-only views).
struct InheritedState {
    std::span<const RegisterEntry> registers;
    std::span<const std::string> captures;
    std::span<const NamedCapture> named_captures;
    std::span<const MarkEntry> marks;
    std::span<const ArrivedEdge> edges;
    std::span<const std::optional<NodeId>> bound_nodes;
};

InheritedState inherited_state(const Capsa& parent);

Capsa new_capsa(NodeId node, std::optional<Value> topic);
Capsa derive_capsa(const InheritedState& parent, NodeId node, std::optional<Value> topic,
                   Provenance provenance);
Capsa clone_capsa(const Capsa& capsa);

// The capsa's topic (null when it has none) and its provenance; everything else of the capsa is
// released. Mapped over the capsae of a sub-pipeline, it gives their values and origins in order.
std::pair<Value, Provenance> capsa_topic_and_origin(Capsa capsa);

// One clone of the template per value, each with that value as topic and a copy of the
// given provenance.
CapsaList capsae_from_values(const Capsa& templ, std::vector<Value> values, const Provenance& provenance);

// Adds the display text of every value that is not Null.
void insert_value_texts(std::span<const Value> values, std::set<std::string, std::less<>>& texts);

// Keeps the first of equal edges, in arrival order, in linear time.
void keep_distinct_edges(std::vector<ArrivedEdge>& edges);

// Identity of a capsa for the removal of repeats: its node and its (name, key text) pairs.
struct CapsaIdentity {
    NodeId node = 0;
    std::vector<std::pair<std::optional<std::string>, std::string>> registers;
    friend bool operator==(const CapsaIdentity&, const CapsaIdentity&) = default;
};

CapsaIdentity capsa_identity(const Capsa& capsa);

// Folds a repeat into the capsa kept in its place: its provenance entries, and for each register
// position both hold, that register's provenance entries.
void absorb_repeat_capsa(Capsa& kept, const Capsa& repeat);

}  // namespace tolvo
