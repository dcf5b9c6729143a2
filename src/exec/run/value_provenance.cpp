#include "exec/run/value_provenance.h"

#include <utility>
#include <vector>

#include "exec/run/identities.h"
#include "exec/run/provenance_text.h"

namespace tolvo {

namespace {

// The identity key: the source, and the dpid where there is one, else the path.
bool same_identity_key(const NodeIdentity& a, const NodeIdentity& b) {
    const std::optional<std::string>& second_a = a.node ? a.node : a.path;
    const std::optional<std::string>& second_b = b.node ? b.node : b.path;
    return a.source == b.source && second_a == second_b;
}

// The distinct identities of the entries' nodes in order first met; of repeats only a later
// instant survives into the kept one.
NodeIdentityList gather(const Adapter& adapter, const ProvenanceSet& set) {
    NodeIdentityList distinct{{}, set.elided};
    for (const ProvenanceEntry& entry : set.entries) {
        NodeIdentityList list = identities_of_node(adapter, entry.node);
        distinct.elided = saturating_add_u32(distinct.elided, list.elided);
        for (NodeIdentity& identity : list.identities) {
            NodeIdentity* kept = nullptr;
            for (NodeIdentity& d : distinct.identities)
                if (same_identity_key(d, identity)) {
                    kept = &d;
                    break;
                }
            if (!kept) {
                distinct.identities.push_back(std::move(identity));
                continue;
            }
            if (!identity.instant) continue;
            if (!kept->instant || instant_later(*identity.instant, *kept->instant)) {
                kept->instant = identity.instant;
                kept->instant_from = identity.instant_from;
            }
        }
    }
    return distinct;
}

Value first_field(const NodeIdentityList& list, std::optional<std::string> NodeIdentity::*field) {
    if (list.identities.empty()) return Value();
    const std::optional<std::string>& text = list.identities.front().*field;
    return text ? Value::make_text(*text) : Value();
}

}  // namespace

std::optional<Value> read_value_provenance(const Adapter& adapter, const ProvenanceSet& set, std::string_view key) {
    const NodeIdentityList distinct = gather(adapter, set);
    const std::vector<NodeIdentity>& ids = distinct.identities;
    if (key == "source") return first_field(distinct, &NodeIdentity::source);
    if (key == "path") return first_field(distinct, &NodeIdentity::path);
    if (key == "dpid") return first_field(distinct, &NodeIdentity::node);
    if (key == "instant") {
        std::optional<Instant> instant = latest_identity_instant(ids);
        return instant ? Value::make_instant(*instant) : Value();
    }
    if (key == "elided") return Value::make_int(distinct.elided);
    if (key == "origin") {
        if (set.entries.empty()) return Value();
        return node_id_value(set.entries.front().node);
    }
    if (key == "%origin") {
        if (set.entries.empty()) return Value();
        return origin_record(set.entries.front().node, set.entries.front().ordinal);
    }
    if (key == "@origin") {
        ValueList records;
        for (const ProvenanceEntry& entry : set.entries) records.push_back(origin_record(entry.node, entry.ordinal));
        return Value::make_list(std::move(records));
    }
    if (key == "provenance") {
        std::optional<std::string> text = provenance_suffix_text(ids, distinct.elided);
        return text ? Value::make_text(std::move(*text)) : Value();
    }
    if (key == "%provenance") {
        NodeIdentity combined = first_identity_copy(distinct);
        const NodeIdentity* latest = latest_identity(ids);
        combined.instant = latest ? latest->instant : std::nullopt;
        combined.instant_from = latest ? latest->instant_from : std::nullopt;
        return provenance_record(combined);
    }
    if (key == "@provenance") {
        ValueList records;
        for (const NodeIdentity& identity : ids) records.push_back(provenance_record(identity));
        return Value::make_list(std::move(records));
    }
    return std::nullopt;
}

}  // namespace tolvo
