// The one interface through which the executor reaches a source.
//
// An adapter answers questions about nodes named by `NodeId`s, which only it
// issues and decodes. Every operation but `children`, `name`, `parent` and
// `metadata` has a default body; the defaults that are built from other
// operations call them virtually, so they always see the concrete adapter's
// own versions. No operation reports an error: it answers none, false or an
// empty list, and a failure the user must see goes through the run's failure
// channel. The operations are declared in their fixed order; every holding
// form forwards them in the same order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/estimate.h"
#include "core/time/instant.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

using NodeId = std::uint64_t;

struct Link {
    std::string label;
    NodeId node = 0;
    friend bool operator==(const Link&, const Link&) = default;
};

// Which time `NodeIdentity::instant` is; shown as "node", "source", "access".
enum : std::uint8_t { kInstantFromNode = 0, kInstantFromSource = 1, kInstantFromAccess = 2 };

struct NodeIdentity {
    std::optional<std::string> source;
    std::optional<std::string> path;
    std::optional<std::string> node;
    std::optional<Instant> instant;
    std::optional<std::uint8_t> instant_from;
    friend bool operator==(const NodeIdentity&, const NodeIdentity&) = default;
};

// A simple value test of a step: form 0 is "the property equals the value";
// form 1 is another comparison, by the operator code `op` (0 "=", 1 "!=",
// 2 "<", 3 "<=", 4 ">", 5 ">=", 6 "*="). With `through`, the property is a
// reference followed by label-less resolution, and the test is of the
// property `through` of the node it leads to (`::property-->::through`); a
// node whose reference leads nowhere fails it. Only a count is asked so.
struct StepValueTest {
    std::uint8_t form = 0;
    std::string_view property;
    const Value* value = nullptr;  // lent for the call
    std::uint8_t op = 0;
    std::string_view through = {};
};

// One navigation step as the executor asks a source about it. Texts and
// values are lent for the call.
struct StepRequest {
    std::optional<std::string_view> name;  // absent unless the name test is one plain name
    bool descendants = false;
    std::vector<StepValueTest> tests;
    std::optional<std::uint64_t> node_cap;
    std::optional<std::uint64_t> byte_cap;
    // The trait names the step requires; filled only by the static plan.
    std::span<const std::string> traits;
    // The step keeps only its first `leading` candidates (its first bracket picks a leading
    // range of positions): a source may answer with just the first `leading` of its children, in
    // the order `children` gives them.
    std::optional<std::uint64_t> leading;
    // Whether nodes are joined while the step's brackets run: the executor's own test of a node
    // then also records the joined nodes it holds with, which a test applied by the source does
    // not record.
    bool joined = false;
    // The properties the rest of the query reads of the nodes the step finds, when the executor
    // knows them all; absent when it does not (a node handed out whole, a read of every
    // property). A source may then read only these of each node at first, but must still answer
    // a read of any other property as it would have without the list.
    std::optional<std::vector<std::string>> reads;
    // Whether the rows `stream_properties` reads go to the host one by one as records, rather than
    // into JSON Lines: a source that holds nothing of what it streams, and so reads again what
    // the host asks of the same nodes next, may leave such a read to the walk.
    bool handed_over = false;
};

// A candidate node with a word whose meaning is the answering adapter's.
using Candidate = std::pair<NodeId, std::uint64_t>;

// How many nodes a step keeps, and the first of them in the order it keeps them.
struct StepCount {
    std::uint64_t count = 0;
    std::vector<NodeId> first;
};

struct StepCandidates {
    std::vector<Candidate> candidates;
    // One byte per test of the request: 1 when the adapter already applied it.
    std::vector<std::uint8_t> applied;
};

// A reference into another document: its locator and the fragment inside it.
using ExternalReference = std::pair<std::string, std::optional<std::string>>;

using PropertyList = std::vector<std::pair<std::string, Value>>;

// How a source's own read of some properties of a step's nodes ended (`Adapter::stream_properties`).
enum class StreamedRows : std::uint8_t { Declined, Read, Failed };
// What such a read hands its rows to, as it reads them.
struct RowReceiver {
    // About how many rows are to come, where the source can tell before the first.
    std::function<void(std::uint64_t)> expect;
    // A row's values are in their places.
    std::function<void()> row;
};

class Adapter {
public:
    virtual ~Adapter() = default;

    virtual NodeId root() const;
    virtual std::vector<NodeId> children(NodeId node) const = 0;
    virtual std::optional<std::string> name(NodeId node) const = 0;
    // The node's name written after `out`; false, with `out` as it was, for a node with none. An
    // adapter that keeps its names overrides it to write them without a copy.
    virtual bool append_name(NodeId node, std::string& out) const;
    virtual std::optional<NodeId> parent(NodeId node) const = 0;
    virtual std::vector<std::string> traits(NodeId node) const;
    virtual std::optional<Value> property(NodeId node, std::string_view name) const;
    // What `property` gives, written over `place`; false, with `place` as it was, where it gives
    // none. An adapter that can write the value in its place (a text into a text's storage)
    // overrides both alike.
    virtual bool property_into(NodeId node, std::string_view name, Value& place) const;
    virtual PropertyList properties(NodeId node) const;
    virtual bool walks_for_references() const;
    virtual std::optional<bool> reference_presence(NodeId node, NodeId target) const;
    virtual std::vector<std::string> reference_properties(NodeId node, NodeId target) const;
    virtual bool is_plain_property(NodeId node, std::string_view property) const;
    virtual std::optional<std::string> reference_label(NodeId node) const;
    virtual std::vector<std::pair<std::string, NodeId>> root_locators() const;
    virtual std::vector<std::string> member_names(NodeId node) const;
    virtual bool declares_references() const;
    virtual std::optional<std::vector<NodeId>> find_by_value(std::string_view scope, std::string_view property,
                                                             const Value& value) const;
    virtual std::optional<std::vector<NodeId>> resolve_text(std::string_view scope, std::string_view property,
                                                            std::optional<std::string_view> label,
                                                            NodeId target) const;
    virtual std::vector<NodeId> non_tree_nodes() const;
    virtual NodeId child_host(NodeId node) const;
    virtual std::vector<NodeId> children_named(NodeId node, std::string_view name) const;
    virtual bool has_name(NodeId node, std::string_view name) const;
    virtual bool has_trait(NodeId node, std::string_view trait) const;
    virtual std::optional<Value> default_value(NodeId node) const;
    virtual std::optional<Value> metadata(NodeId node, std::string_view key) const = 0;
    virtual std::vector<std::string_view> property_metadata_keys(NodeId node) const;
    virtual std::vector<Link> links(NodeId node) const;
    virtual std::vector<Link> backlinks(NodeId node) const;
    virtual std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                          std::optional<std::string_view> label) const;
    virtual std::optional<ExternalReference> resolve_all(NodeId node, std::string_view property,
                                                         std::optional<std::string_view> label) const;
    virtual std::optional<NodeId> node_at_pointer(NodeId node, std::string_view pointer) const;
    virtual std::optional<std::string> reference_property(NodeId node) const;
    virtual std::optional<std::string> link_label(NodeId node, std::string_view property) const;
    virtual std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                               std::string_view property) const;
    virtual std::optional<NodeId> node_at_locator(std::string_view locator) const;
    virtual std::optional<std::vector<NodeId>> referrers(NodeId target, std::optional<std::string_view> property,
                                                         std::optional<std::string_view> label) const;
    virtual std::optional<std::vector<Candidate>> descendants_named(NodeId node, std::string_view name) const;
    virtual std::optional<std::vector<Candidate>> find_by_trait_value(NodeId node, std::string_view trait,
                                                                      std::string_view property,
                                                                      const Value& value) const;
    virtual std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const;
    virtual std::optional<std::vector<std::uint8_t>> node_at_path(std::span<const std::string> names,
                                                                  const StepRequest& request) const;
    virtual std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const;
    virtual std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const;
    virtual void prefetch_properties(std::span<const NodeId> nodes, std::span<const std::string> properties) const;
    virtual void prefetch(std::span<const NodeId> nodes, std::uint8_t kind) const;
    virtual std::uint64_t quantifier_bound() const;
    virtual NodeIdentity node_identity(NodeId node) const;
    virtual bool contains(NodeId node) const;
    virtual std::pair<std::vector<NodeIdentity>, std::uint32_t> node_identities(NodeId node) const;
    virtual std::optional<UnitReading> parse_unit(std::string_view text) const;

    // Not of the contract: the property's value read as a number, as a comparison with a number
    // reads it (the Int or Float it is, or the number its text reads as); none when `property`
    // gives none, or a value of another kind or a text that reads as no number. The default asks
    // `property`; an adapter that holds its values as texts may keep their readings.
    virtual std::optional<Value> property_number(NodeId node, std::string_view name) const;
    // Not of the contract: the nodes sorted into classes by the property `name`, for reading it
    // once per class: for each node the number of its class, numbered from 0 in order of first
    // appearance. Nodes of one class give equal answers to `property` and to every other read of
    // that name; nodes of two classes may give equal ones too. The default answers none, and so
    // does an adapter that keeps no such reading.
    virtual std::optional<std::vector<std::uint32_t>> property_classes(std::span<const NodeId> nodes,
                                                                       std::string_view name) const;
    // Not of the contract: a walk of every node below `node` begins, so an adapter that reads a
    // whole subtree in one request as cheaply as one level may read it now. `reads`, when given,
    // names every property the rest of the query reads of the nodes the walk finds (as
    // `StepRequest::reads`): the adapter may read only those of each node at first. Every answer
    // stays as it would be without the call; the default does nothing.
    virtual void prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const;
    // Not of the contract: the answer the aggregate `aggregate` ("sum", "min" or "max") gives
    // over the values of the property `property` of the nodes the step finds below `node`, when
    // the adapter can give exactly that answer without handing the nodes over; none when it
    // leaves the step and the aggregate to the walk, or when there is no such value. The default
    // answers none.
    virtual std::optional<Value> aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                                std::string_view aggregate) const;
    // Not of the contract: how many nodes `children_for_step` would give for the request, every
    // test of it applied, and the first `keep` of them, without a list of them all; none when
    // the adapter leaves the step to the walk. The notes of provenance it takes are those
    // `children_for_step` takes. The default answers none.
    virtual std::optional<StepCount> count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const;
    // Not of the contract: for each node the step finds below `node`, in the walk's order, the
    // values `property_into` gives for the properties `names` written into `places` (one for
    // each name), then `row.row` called; read as the adapter steps through its source, and kept
    // nowhere, when it can give exactly those values so. `Declined` when it leaves the step to
    // the walk, before anything is written; `Failed` when the read failed, its failure recorded
    // for the run as the walk's read would record it (the rows handed over are then no answer).
    // The default declines.
    virtual StreamedRows stream_properties(NodeId node, const StepRequest& request,
                                           std::span<const std::string_view> names, std::span<Value* const> places,
                                           const RowReceiver& row) const;
};

// The identities a node reports: none when the identity has no source, no
// node text and no instant, else the identity itself; nothing left out.
std::pair<std::vector<NodeIdentity>, std::uint32_t> identity_list_of(NodeIdentity identity);

// The guarded part of the default `contains`: the node is a member when it
// has a parent or a name. A fault raised while asking (an exception from a
// bounds check) answers false; while the test runs, the thread's
// `membership_test_active` is true so that a fault reporter can stay quiet.
bool guarded_membership(const Adapter& adapter, NodeId node);
bool membership_test_active();

// "/" and the names from the root down to the node; the root's own name and
// nameless nodes are left out, and nothing is escaped.
std::string node_path(const Adapter& adapter, NodeId node);

}  // namespace tolvo
