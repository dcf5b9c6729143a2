#pragma once

// What a node is outside the run: the identities its adapter reports, completed for the run
// (a name path where the adapter gave none, the run's time as the time of access), and the
// records in which identities and origins appear inside results.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/value/value.h"

namespace tolvo {

struct NodeIdentityList {
    std::vector<NodeIdentity> identities;
    std::uint32_t elided = 0;
};

// Field by field from `first` when present there, else from `second`; the instant and what it
// is the time of go together.
NodeIdentity merge_identities(NodeIdentity first, NodeIdentity second);

// Completes every identity of a non-empty list with `extra`, the listed identity winning; an
// empty list becomes the list of `extra` alone.
NodeIdentityList identity_list_with(NodeIdentityList list, const NodeIdentity& extra);

// A copy of the first identity; an empty identity for an empty list.
NodeIdentity first_identity_copy(const NodeIdentityList& list);

// The identity holding the greatest instant (seconds, then nanoseconds; offsets not compared),
// the last listed of equals; none when no identity has an instant.
const NodeIdentity* latest_identity(std::span<const NodeIdentity> identities);
std::optional<Instant> latest_identity_instant(std::span<const NodeIdentity> identities);

// The adapter's identities of the node, never empty: each one without a path gets the node's
// name path, and, in a run with a fixed time, each one without an instant gets that time as the
// time of access.
NodeIdentityList identities_of_node(const Adapter& adapter, NodeId node);

// Whether `a` is later than `b`: by seconds, then nanoseconds; offsets are not compared.
bool instant_later(const Instant& a, const Instant& b);

// A node id as the language shows it: its 64 bits read as a signed integer.
Value node_id_value(NodeId node);

// "source", "path", "instant", "instant-from" and "dpid", Null where absent.
Value provenance_record(const NodeIdentity& identity);

// "id" (the node id's bits as a signed integer) and "command".
Value origin_record(NodeId node, std::uint32_t command);

// Appends the node ids that origin records (or bare ids) inside a value carry; an id is read
// back from the bits it was written with, so a negative one is kept.
void collect_origin_ids(const Value& value, std::vector<NodeId>& out);

}  // namespace tolvo
