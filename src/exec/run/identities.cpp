#include "exec/run/identities.h"

#include <bit>
#include <utility>

#include "exec/run/frame.h"
#include "exec/run/node_positions.h"

namespace tolvo {

namespace {

Value text_or_null(const std::optional<std::string>& text) { return text ? Value::make_text(*text) : Value(); }

Value instant_from_value(const std::optional<std::uint8_t>& from) {
    if (!from) return Value();
    switch (*from) {
    case kInstantFromNode: return Value::make_text("node");
    case kInstantFromSource: return Value::make_text("source");
    case kInstantFromAccess: return Value::make_text("access");
    default: return Value();
    }
}

}  // namespace

bool instant_later(const Instant& a, const Instant& b) {
    return a.secs != b.secs ? a.secs > b.secs : a.nanos > b.nanos;
}

Value node_id_value(NodeId node) { return Value::make_int(std::bit_cast<std::int64_t>(node)); }

NodeIdentity merge_identities(NodeIdentity first, NodeIdentity second) {
    NodeIdentity out;
    out.source = first.source ? std::move(first.source) : std::move(second.source);
    out.path = first.path ? std::move(first.path) : std::move(second.path);
    out.node = first.node ? std::move(first.node) : std::move(second.node);
    if (first.instant) {
        out.instant = first.instant;
        out.instant_from = first.instant_from;
    } else {
        out.instant = second.instant;
        out.instant_from = second.instant_from;
    }
    return out;
}

NodeIdentityList identity_list_with(NodeIdentityList list, const NodeIdentity& extra) {
    if (list.identities.empty()) {
        NodeIdentityList out{identity_list_of(extra).first, list.elided};
        return out;
    }
    for (NodeIdentity& identity : list.identities) identity = merge_identities(std::move(identity), extra);
    return list;
}

NodeIdentity first_identity_copy(const NodeIdentityList& list) {
    return list.identities.empty() ? NodeIdentity{} : list.identities.front();
}

const NodeIdentity* latest_identity(std::span<const NodeIdentity> identities) {
    const NodeIdentity* latest = nullptr;
    for (const NodeIdentity& identity : identities)
        if (identity.instant && (!latest || !instant_later(*latest->instant, *identity.instant))) latest = &identity;
    return latest;
}

std::optional<Instant> latest_identity_instant(std::span<const NodeIdentity> identities) {
    const NodeIdentity* latest = latest_identity(identities);
    return latest ? latest->instant : std::nullopt;
}

NodeIdentityList identities_of_node(const Adapter& adapter, NodeId node) {
    auto [identities, elided] = adapter.node_identities(node);
    NodeIdentityList list{std::move(identities), elided};
    if (list.identities.empty()) list.identities.push_back(NodeIdentity{});
    const std::pair<bool, std::optional<RunInstant>> clock = run_provenance_clock();
    const RunInstant* fixed = !clock.first && clock.second ? &*clock.second : nullptr;
    std::optional<std::string> name_path;
    for (NodeIdentity& identity : list.identities) {
        if (!identity.path) {
            if (!name_path) name_path = node_name_path(adapter, node);
            identity.path = name_path;
        }
        if (fixed && !identity.instant) {
            identity.instant = Instant{fixed->seconds, fixed->nanos, std::int16_t{0}};
            identity.instant_from = kInstantFromAccess;
        }
    }
    return list;
}

Value provenance_record(const NodeIdentity& identity) {
    Record fields;
    fields.push_back({"source", text_or_null(identity.source)});
    fields.push_back({"path", text_or_null(identity.path)});
    fields.push_back({"instant", identity.instant ? Value::make_instant(*identity.instant) : Value()});
    fields.push_back({"instant-from", instant_from_value(identity.instant_from)});
    fields.push_back({"dpid", text_or_null(identity.node)});
    return Value::make_record(std::move(fields));
}

Value origin_record(NodeId node, std::uint32_t command) {
    Record fields;
    fields.push_back({"id", node_id_value(node)});
    fields.push_back({"command", Value::make_int(command)});
    return Value::make_record(std::move(fields));
}

// Iterative, so a deeply nested value cannot exhaust the stack.
void collect_origin_ids(const Value& value, std::vector<NodeId>& out) {
    std::vector<const Value*> pending{&value};
    while (!pending.empty()) {
        const Value* current = pending.back();
        pending.pop_back();
        if (current->is_record()) {
            for (const RecordEntry& entry : current->as_record()) {
                if (entry.name != "id") continue;
                pending.push_back(&entry.value);
                break;
            }
        } else if (current->is_int()) {
            out.push_back(std::bit_cast<NodeId>(current->as_int()));
        } else if (const ValueList* items = current->if_list()) {
            for (auto it = items->rbegin(); it != items->rend(); ++it) pending.push_back(&*it);
        }
    }
}

}  // namespace tolvo
