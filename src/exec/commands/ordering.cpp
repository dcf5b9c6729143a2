// The keyed built-ins. Every capsa's keys are evaluated once, before anything is compared, and
// kept beside it as sort keys; the commands then order, pick or group those entries. All sorts are
// stable, so capsae with equal keys keep their input order.

#include "exec/commands/ordering.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/memory/free_elsewhere.h"
#include "core/syntax/operand_utils.h"
#include "core/value/hash_keys.h"
#include "core/value/order.h"
#include "core/value/sort_key_hash.h"
#include "exec/builtins/count_argument.h"
#include "exec/run/common_registers.h"
#include "exec/run/frame.h"
#include "exec/run/stoppable.h"
#include "exec/stages/command_bodies.h"
#include "exec/stages/steps.h"

namespace tolvo {

namespace {

using KeyVector = std::vector<SortKey>;

// A capsa and the sort keys of its key values, one per key expression, in argument order.
struct KeyedEntry {
    Capsa capsa;
    KeyVector keys;
};

// One group of `group`: the key fields of its first capsa (their provenance grown by every later
// capsa's) and its capsae in input order (none when the group is only counted).
struct KeyGroup {
    std::vector<FieldEntry> fields;
    CapsaList members;
};

// What a counted group keeps instead of its members.
struct GroupTally {
    ProvenanceSet provenance;
    std::uint64_t count = 0;
    NodeId node = 0;
};

// Key identity for unique_by and group: equal under the value order, key by key. The hash feeds
// equal keys the same bytes, so an integer 2, a float 2.0 and the text "2" are one key.
struct KeyVectorHash {
    HashKeys keys = next_map_hash_keys();
    std::size_t operator()(const KeyVector& vector) const noexcept {
        SipHasher13 hasher(keys.k0, keys.k1);
        for (const SortKey& key : vector) hash_sort_key(key, hasher);
        return static_cast<std::size_t>(hasher.finish());
    }
};

struct KeyVectorEqual {
    bool operator()(const KeyVector& a, const KeyVector& b) const {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (compare_sort_keys(a[i], b[i]) != 0) return false;
        return true;
    }
};

// The sort keys of the texts a grouping met, so that a text that recurs (as group keys do) is read
// as a number, quantity, period or instant once. Bounded, so that keys that never recur cost
// no more than a lookup each.
class TextKeyMemo {
public:
    void read(const Value& value, const UnitReader& units, SortKey& out) {
        const std::string* text = value.if_text();
        if (!text) {
            value_sort_key_into(out, value, units);
            return;
        }
        if (auto known = keys_.find(*text); known != keys_.end()) {
            out = known->second;
            return;
        }
        value_sort_key_into(out, value, units);
        if (keys_.size() < kMostTexts) keys_.emplace(*text, out);
    }

private:
    static constexpr std::size_t kMostTexts = 4096;
    std::unordered_map<std::string, SortKey> keys_;
};

// Key by key, the first unequal pair deciding; every vector of one call has the same length.
std::weak_ordering compare_key_vectors(const KeyVector& a, const KeyVector& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (const std::weak_ordering o = compare_sort_keys(a[i], b[i]); o != 0) return o;
    return std::weak_ordering::equivalent;
}

bool holds_null(const KeyVector& keys) {
    return std::any_of(keys.begin(), keys.end(), [](const SortKey& k) { return k.kind == SortKeyKind::Null; });
}

void drop_null_keyed(std::vector<KeyedEntry>& entries) {
    std::erase_if(entries, [](const KeyedEntry& e) { return holds_null(e.keys); });
}

// Each capsa with the first value of every expression argument (null when it yields none), in
// the frame of the capsa at its 1-based position.
std::vector<KeyedEntry> keyed_entries(const Command& call, CapsaList capsae, const StageContext& context,
                                      const UnitReader& units) {
    std::vector<KeyedEntry> entries;
    entries.reserve(capsae.size());
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        if (run_interrupted_at_tick()) return {};
        Capsa& capsa = capsae[i];
        const OperandScope scope = stage_scope(capsa, i + 1, context);
        KeyVector keys;
        for (const CommandArg& arg : call.args) {
            const ArgExpr* e = arg.as<ArgExpr>();
            if (!e) continue;
            const Value key = eval_operand_first(context.adapter, capsa.node, e->expr, context.query_state, {}, scope);
            keys.push_back(value_sort_key(key, units));
        }
        entries.push_back(KeyedEntry{std::move(capsa), std::move(keys)});
    }
    return entries;
}

// Null-keyed entries sort last; within each class the key vectors decide. A stopped sort
// leaves no entries: they are freed elsewhere, so that Ctrl-C is answered at once.
void sort_by_keys(std::vector<KeyedEntry>& entries) {
    const bool sorted =
        stable_sort_unless_stopped(entries.begin(), entries.end(), [](const KeyedEntry& a, const KeyedEntry& b) {
            const bool a_null = holds_null(a.keys);
            const bool b_null = holds_null(b.keys);
            if (a_null != b_null) return b_null;
            return compare_key_vectors(a.keys, b.keys) < 0;
        });
    if (!sorted) free_elsewhere(entries);
}

void rank_by_keys(std::vector<KeyedEntry>& entries, const Command& call) {
    drop_null_keyed(entries);
    const bool descending = call.name == "top";
    const bool sorted = stable_sort_unless_stopped(
        entries.begin(), entries.end(), [descending](const KeyedEntry& a, const KeyedEntry& b) {
            return descending ? compare_key_vectors(b.keys, a.keys) < 0 : compare_key_vectors(a.keys, b.keys) < 0;
        });
    if (!sorted) {
        free_elsewhere(entries);
        return;
    }
    const CommandArg* arg = call.args.empty() ? nullptr : &call.args.front();
    const std::optional<CountSpan> span = count_argument(arg, entries.size(), false);
    if (!span) return;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(span->end), entries.end());
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(span->start));
}

// The key vector a later entry must beat: it replaces the best only when strictly less (min_by)
// or greater (max_by), so the earliest of equal extremes stands.
KeyVector reduce_extreme_keys(const std::vector<KeyedEntry>& entries, std::weak_ordering wanted) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (run_interrupted_at_tick()) break;
        if (compare_key_vectors(entries[i].keys, entries[best].keys) == wanted) best = i;
    }
    return entries[best].keys;
}

// Every entry tied with the extreme stays, in input order.
void keep_extremes(std::vector<KeyedEntry>& entries, bool greatest) {
    drop_null_keyed(entries);
    if (entries.empty()) return;
    const KeyVector best =
        reduce_extreme_keys(entries, greatest ? std::weak_ordering::greater : std::weak_ordering::less);
    std::erase_if(entries, [&best](const KeyedEntry& e) { return compare_key_vectors(e.keys, best) != 0; });
}

// The first entry of each distinct key vector; null keys are keys like any other here.
void keep_first_of_each_key(std::vector<KeyedEntry>& entries) {
    std::unordered_set<KeyVector, KeyVectorHash, KeyVectorEqual> seen;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (run_interrupted_at_tick()) break;
        if (!seen.insert(std::move(entries[i].keys)).second) continue;
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
}

CapsaList strip_keys(std::vector<KeyedEntry> entries) {
    CapsaList out;
    out.reserve(entries.size());
    for (KeyedEntry& entry : entries) out.push_back(std::move(entry.capsa));
    return out;
}

RegisterEntry field_register(FieldEntry field, NodeId node) {
    std::optional<std::string> name;
    if (!field.name.empty()) name = std::move(field.name);
    return RegisterEntry{std::move(field.provenance), std::move(name), std::move(field.value), node, current_ord()};
}

void add_key_registers(Capsa& capsa, std::vector<FieldEntry> fields) {
    capsa.registers.reserve(fields.size());
    for (FieldEntry& field : fields) capsa.registers.push_back(field_register(std::move(field), capsa.node));
}

// Every group has a first member: a group is made together with it.
Capsa group_capsa(KeyGroup group, const Adapter& adapter) {
    Capsa capsa = new_capsa(group.members.front().node, std::nullopt);
    add_key_registers(capsa, std::move(group.fields));
    capsa.members = std::move(group.members);
    stand_for_members(capsa, adapter);
    return capsa;
}

Capsa group_count_capsa(KeyGroup group, GroupTally tally) {
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    Capsa capsa = new_capsa(tally.node, Value::make_int(static_cast<std::int64_t>(std::min(tally.count, limit))));
    add_key_registers(capsa, std::move(group.fields));
    capsa.provenance = provenance_from_entries(std::move(tally.provenance));
    return capsa;
}

// The property a lone key reads of each node (`group(::category)`), when it is one.
std::optional<std::string_view> lone_key_property(const Command& call) {
    const ArgExpr* lone = call.args.size() == 1 ? call.args.front().as<ArgExpr>() : nullptr;
    const PathExpr* path = lone ? lone->expr.as<PathExpr>() : nullptr;
    if (!path || !path->branch.projection || path->branch.projection->kind != ProjectionKind::Property ||
        !path->branch.projection->key)
        return std::nullopt;
    return std::string_view(*path->branch.projection->key);
}

// The groups of the capsae that `capsa_at(i)` gives for i below `count`, in order; a capsa is
// taken (moved into its group) only when the groups keep their members. With `classes` (the
// adapter's classes of the lone key's property, by capsa), a class's first capsa whose key is
// read as its own field settles the group of every later capsa of the class, which is then
// joined to it without its key being read again.
template <class CapsaAt>
CapsaList group_by_keys(const Command& call, std::size_t count, CapsaAt&& capsa_at, const StageContext& context,
                        bool count_groups, std::span<const std::uint32_t> classes = {}) {
    const UnitReader units = adapter_unit_reader(context.adapter);
    std::unordered_map<KeyVector, std::size_t, KeyVectorHash, KeyVectorEqual> index;
    std::vector<KeyGroup> groups;
    std::vector<GroupTally> tallies;
    TextKeyMemo text_keys;
    KeyVector keys;
    // A key that is one field of the node itself (`group(::category)`) is read without a field
    // list: its provenance is that node alone, under the current ordinal.
    const ArgExpr* lone = call.args.size() == 1 ? call.args.front().as<ArgExpr>() : nullptr;
    const std::string lone_name = lone ? implicit_field_name(lone->expr).value_or(std::string()) : std::string();
    // By class: the group its key leads to, kNullKey for a key that holds null, kUnread before.
    constexpr std::size_t kUnread = std::numeric_limits<std::size_t>::max();
    constexpr std::size_t kNullKey = kUnread - 1;
    std::vector<std::size_t> class_groups;
    auto join = [&](std::size_t g, Capsa& capsa, std::span<const FieldEntry> fields, bool own) {
        KeyGroup& group = groups[g];
        if (own) provenance_add_entry(group.fields.front().provenance, capsa.node, current_ord());
        const std::size_t shared = std::min(group.fields.size(), fields.size());
        for (std::size_t j = 0; j < shared; ++j) provenance_absorb(group.fields[j].provenance, fields[j].provenance);
        if (count_groups) {
            GroupTally& tally = tallies[g];
            ++tally.count;
            provenance_absorb(tally.provenance, item_provenance(capsa));
        } else {
            group.members.push_back(std::move(capsa));
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (run_interrupted_at_tick()) return {};
        Capsa& capsa = capsa_at(i);
        std::size_t* class_group = nullptr;
        if (!classes.empty()) {
            if (classes[i] >= class_groups.size()) class_groups.resize(classes[i] + 1, kUnread);
            class_group = &class_groups[classes[i]];
            if (*class_group == kNullKey) continue;
            if (*class_group != kUnread) {
                join(*class_group, capsa, {}, true);
                continue;
            }
        }
        const OperandScope scope = stage_scope(capsa, i + 1, context);
        std::optional<Value> own =
            lone ? eval_current_field(context.adapter, capsa.node, lone->expr, scope) : std::nullopt;
        std::vector<FieldEntry> fields;
        if (own) {
            keys.resize(1);
            text_keys.read(*own, units, keys[0]);
        } else {
            auto evaluated = eval_record_fields(call.args, context.adapter, capsa.node, context.query_state, scope);
            if (!evaluated) {
                record_run_error(std::move(evaluated.error()));
                continue;
            }
            fields = std::move(*evaluated);
            keys.resize(fields.size());
            for (std::size_t k = 0; k < fields.size(); ++k) text_keys.read(fields[k].value, units, keys[k]);
        }
        if (holds_null(keys)) {
            if (own && class_group) *class_group = kNullKey;
            continue;
        }
        auto slot = index.find(keys);
        const bool fresh = slot == index.end();
        if (fresh) slot = index.emplace(keys, groups.size()).first;
        if (own && class_group) *class_group = slot->second;
        if (fresh) {
            if (own) fields.push_back(FieldEntry{lone_name, std::move(*own), provenance_of_node(capsa.node, current_ord())});
            groups.push_back(KeyGroup{std::move(fields), {}});
            if (count_groups) tallies.push_back(GroupTally{item_provenance(capsa), 1, capsa.node});
            else groups.back().members.push_back(std::move(capsa));
            continue;
        }
        join(slot->second, capsa, fields, own.has_value());
    }
    CapsaList out;
    out.reserve(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (run_interrupted_at_tick()) return {};
        out.push_back(count_groups ? group_count_capsa(std::move(groups[g]), std::move(tallies[g]))
                                   : group_capsa(std::move(groups[g]), context.adapter));
    }
    return out;
}

}  // namespace

CapsaList group_count_nodes(const Command& call, std::span<const NodeId> nodes, const StageContext& context) {
    Capsa plain;
    const std::optional<std::string_view> property = lone_key_property(call);
    const std::optional<std::vector<std::uint32_t>> classes =
        property ? context.adapter.property_classes(nodes, *property) : std::nullopt;
    return group_by_keys(
        call, nodes.size(),
        [&](std::size_t i) -> Capsa& {
            plain.node = nodes[i];
            return plain;
        },
        context, true, classes ? std::span<const std::uint32_t>(*classes) : std::span<const std::uint32_t>());
}

void stand_for_members(Capsa& capsa, const Adapter& adapter) {
    ValueList values;
    std::vector<Provenance> provenances;
    values.reserve(capsa.members.size());
    provenances.reserve(capsa.members.size());
    for (const Capsa& member : capsa.members) {
        // Windows over a long context hold most of it each: the members are the unit of work.
        if (run_interrupted_at_tick()) break;
        auto [value, provenance] = gather_context_item(adapter, member);
        values.push_back(std::move(value));
        provenances.push_back(std::move(provenance));
    }
    capsa.topic = make_list_value(std::move(values));
    capsa.provenance = merge_provenances(std::move(provenances));
}

CapsaList keyed_closing(const Command& call, CapsaList capsae, const StageContext& context) {
    for (Capsa& capsa : capsae) {
        // Only a grouped capsa has capsae of its own to order; the others pass untouched.
        if (capsa.members.empty()) continue;
        capsa.members = order_by_keys(call, capsa.members.take(), context, false);
        stand_for_members(capsa, context.adapter);
    }
    return capsae;
}

CapsaList order_by_keys(const Command& call, CapsaList capsae, const StageContext& context, bool count_groups) {
    if (call.name == "group") {
        CapsaList groups = group_by_keys(
            call, capsae.size(), [&capsae](std::size_t i) -> Capsa& { return capsae[i]; }, context, count_groups);
        capsae.clear();
        return groups;
    }
    std::vector<KeyedEntry> entries =
        keyed_entries(call, std::move(capsae), context, adapter_unit_reader(context.adapter));
    if (call.name == "sort_by") sort_by_keys(entries);
    else if (call.name == "top" || call.name == "bottom") rank_by_keys(entries, call);
    else if (call.name == "min_by" || call.name == "max_by") keep_extremes(entries, call.name == "max_by");
    else if (call.name == "unique_by") keep_first_of_each_key(entries);
    return strip_keys(std::move(entries));
}

}  // namespace tolvo
