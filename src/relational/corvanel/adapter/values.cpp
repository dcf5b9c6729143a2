// What the vault's nodes answer beyond their place in the tree.
#include "formats/json/reply.h"
#include "relational/corvanel/adapter/adapter.h"

namespace tolvo::corvanel {

namespace {

using json::JsonValue;

std::string values_short_hash(const BlobHash& hash) { return domivel::hash_to_hex(hash).substr(0, 12); }

Value instant_of(std::int64_t ns) {
    std::int64_t secs = ns / 1000000000;
    std::int64_t rest = ns % 1000000000;
    if (rest < 0) {
        secs -= 1;
        rest += 1000000000;
    }
    return Value::make_instant(Instant{secs, static_cast<std::uint32_t>(rest), std::nullopt});
}

Value json_to_value(const JsonValue& v) {
    switch (v.kind) {
        case JsonValue::Kind::Null: return Value::null();
        case JsonValue::Kind::Bool: return Value::make_bool(v.boolean);
        case JsonValue::Kind::Int: return Value::make_int(v.sint);
        case JsonValue::Kind::UInt:
            if (v.uint <= static_cast<std::uint64_t>(INT64_MAX)) return Value::make_int(static_cast<std::int64_t>(v.uint));
            return Value::make_float(static_cast<double>(v.uint));
        case JsonValue::Kind::Float: return Value::make_float(v.number);
        case JsonValue::Kind::String: return Value::make_text(v.text);
        default: return Value::make_text(json::compact_json(v));
    }
}

std::optional<Value> member_value(const JsonValue& body, std::string_view name) {
    const JsonValue* v = json::member(body, name);
    if (!v) return std::nullopt;
    return json_to_value(*v);
}

std::optional<Value> size_of(const JsonValue& body) {
    const JsonValue* v = json::member(body, "size");
    std::optional<std::int64_t> n = v ? json_int64(*v) : std::nullopt;
    if (!n) return std::nullopt;
    return bytes_quantity(*n);
}

}  // namespace

const IndexedFact* CorvanelAdapter::fact_of(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].kind != NodeKind::Fact) return nullptr;
    const FactIndex& index = fact_index();
    const CorvanelNode& n = nodes_[node];
    auto it = index.facts_by_entry.find(n.entry);
    if (it == index.facts_by_entry.end() || n.index >= it->second.size()) return nullptr;
    return &it->second[n.index];
}

std::optional<FactRecord> CorvanelAdapter::latest_fact_of_kind(const BlobHash& state, const EntryId& entry,
                                                               std::string_view kind) const {
    if (state == head_) {
        auto fact = vault_.latest_fact(entry_id_text(entry), kind);
        if (fact && *fact) return std::move(**fact);
        // An index that cannot answer for the head leaves it to the facts themselves.
        if (fact || fact.error().kind != VaultError::Kind::Index) return std::nullopt;
    }
    const std::vector<const IndexedFact*> visible = visible_facts(state, entry);
    for (auto it = visible.rbegin(); it != visible.rend(); ++it)
        if ((*it)->kind == kind) return FactRecord{(*it)->kind, entry, (*it)->body};
    return std::nullopt;
}

std::vector<std::string> CorvanelAdapter::entry_paths(const BlobHash& state, const EntryId& entry) const {
    const PathsView& view = paths_view(state);
    auto it = view.paths_of_entry.find(entry);
    return it == view.paths_of_entry.end() ? std::vector<std::string>{} : it->second;
}

std::optional<Value> CorvanelAdapter::instant_at(std::size_t position) const {
    const ChainIndex& c = chain();
    if (position >= c.states.size()) return std::nullopt;
    return instant_of(c.states[position].second.created_at_ns);
}

std::vector<std::string> CorvanelAdapter::traits(NodeId node) const {
    if (node >= nodes_.size()) return {};
    const CorvanelNode n = nodes_[node];
    switch (n.kind) {
        case NodeKind::Head: return {"state", "head"};
        case NodeKind::State: {
            std::vector<std::string> out{"state"};
            if (n.state == head_) out.emplace_back("head");
            if (auto state = vault_.load_state(n.state); state && !state->previous) out.emplace_back("genesis");
            return out;
        }
        case NodeKind::PathDir: return {"dir"};
        case NodeKind::Entry: {
            std::vector<std::string> out{"entry"};
            if (entry_paths(n.state, n.entry).empty()) out.emplace_back("orphan");
            const FactIndex& index = fact_index();
            if (auto it = index.added_by_state.find(n.state); it != index.added_by_state.end())
                for (const auto& pair : it->second)
                    if (pair.first == n.entry) {
                        out.emplace_back("changed");
                        break;
                    }
            return out;
        }
        case NodeKind::Fact: return {"fact"};
        default: return {};
    }
}

std::optional<Value> CorvanelAdapter::state_property(const BlobHash& hash, std::string_view name) const {
    std::expected<StateRecord, VaultError> state = vault_.load_state(hash);
    if (!state) return std::nullopt;
    if (name == "at") return instant_of(state->created_at_ns);
    if (name == "hash") return Value::make_text(domivel::hash_to_hex(hash));
    if (name == "n-facts") return Value::make_int(static_cast<std::int64_t>(state->added_facts.size()));
    if (name == "previous")
        return state->previous ? Value::make_text(domivel::hash_to_hex(*state->previous)) : Value::null();
    return std::nullopt;
}

std::optional<Value> CorvanelAdapter::entry_property(const CorvanelNode& n, std::string_view name) const {
    const auto latest_member = [&](std::string_view kind, std::string_view member) -> std::optional<Value> {
        std::optional<FactRecord> fact = latest_fact_of_kind(n.state, n.entry, kind);
        return fact ? member_value(fact->body, member) : std::nullopt;
    };
    const auto fs_member = [&](std::string_view member) -> const std::optional<std::int64_t> {
        std::optional<FactRecord> fact = latest_fact_of_kind(n.state, n.entry, "core/fs-metadata");
        const JsonValue* v = fact ? json::member(fact->body, member) : nullptr;
        return v ? json_int64(*v) : std::nullopt;
    };
    if (name.find('/') != std::string_view::npos) {
        std::optional<FactRecord> fact = latest_fact_of_kind(n.state, n.entry, name);
        if (!fact) return std::nullopt;
        if (fact->body.members.size() == 1) return json_to_value(fact->body.members[0].second);
        return Value::make_text(json::compact_json(fact->body));
    }
    if (name == "id") return Value::make_text(entry_id_text(n.entry));
    if (name == "mime") return latest_member("core/mime", "mime_type");
    if (name == "blob") return latest_member("core/blob-ref", "blob");
    if (name == "size") {
        std::optional<FactRecord> fact = latest_fact_of_kind(n.state, n.entry, "core/blob-ref");
        return fact ? size_of(fact->body) : std::nullopt;
    }
    if (name == "path" || name == "paths") {
        std::vector<std::string> paths = entry_paths(n.state, n.entry);
        if (name == "path") return paths.empty() ? std::nullopt : std::optional<Value>(Value::make_text(paths[0]));
        ValueList items;
        for (std::string& p : paths) items.push_back(Value::make_text(std::move(p)));
        return make_list_value(std::move(items));
    }
    if (name == "mode") {
        std::optional<std::int64_t> mode = fs_member("mode");
        return mode ? std::optional<Value>(Value::make_int(*mode)) : std::nullopt;
    }
    if (name == "mtime" || name == "ctime" || name == "birthtime") {
        std::optional<std::int64_t> ns = fs_member(std::string(name) + "_ns");
        return ns ? std::optional<Value>(instant_of(*ns)) : std::nullopt;
    }
    if (name == "source-path") {
        std::optional<FactRecord> fact = latest_fact_of_kind(n.state, n.entry, "core/fs-metadata");
        const JsonValue* v = fact ? json::member(fact->body, "source_path") : nullptr;
        if (!v || v->kind != JsonValue::Kind::String) return std::nullopt;
        return Value::make_text(v->text);
    }
    return std::nullopt;
}

std::optional<Value> CorvanelAdapter::fact_property(const IndexedFact& fact, std::string_view name) const {
    if (name == "at") return instant_at(fact.position);
    if (name == "kind") return Value::make_text(fact.kind);
    if (name == "body") return Value::make_text(json::compact_json(fact.body));
    if (name == "size" && fact.kind == "core/blob-ref") return size_of(fact.body);
    if (name == "entry") return Value::make_text(entry_id_text(fact.entry));
    return member_value(fact.body, name);
}

std::optional<Value> CorvanelAdapter::property(NodeId node, std::string_view name) const {
    if (node >= nodes_.size()) return std::nullopt;
    const CorvanelNode n = nodes_[node];
    if (n.kind == NodeKind::Head || n.kind == NodeKind::State) return state_property(n.state, name);
    if (n.kind == NodeKind::Entry) return entry_property(n, name);
    if (n.kind == NodeKind::Fact) {
        const IndexedFact* fact = fact_of(node);
        return fact ? fact_property(*fact, name) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Value> CorvanelAdapter::metadata(NodeId node, std::string_view key) const {
    if (node >= nodes_.size()) return std::nullopt;
    const CorvanelNode n = nodes_[node];
    if (n.kind == NodeKind::Head || n.kind == NodeKind::State) {
        if (key == "seq") {
            const std::optional<std::size_t> p = position(n.state);
            if (!p) return std::nullopt;
            return Value::make_int(static_cast<std::int64_t>(chain().states.size() - 1 - *p));
        }
        if (key == "n-facts") return state_property(n.state, "n-facts");
        if (key == "short") return Value::make_text(values_short_hash(n.state));
        return std::nullopt;
    }
    if (n.kind == NodeKind::Entry) {
        if (key == "blob" || key == "size") return entry_property(n, key);
        if (key == "n-paths") return Value::make_int(static_cast<std::int64_t>(entry_paths(n.state, n.entry).size()));
        if (key == "n-facts") {
            const FactIndex& index = fact_index();
            if (!position(n.state) || !index.facts_by_entry.contains(n.entry)) return std::nullopt;
            return Value::make_int(static_cast<std::int64_t>(visible_facts(n.state, n.entry).size()));
        }
        if (key == "first-at" || key == "last-at") {
            const std::vector<const IndexedFact*> visible = visible_facts(n.state, n.entry);
            if (visible.empty()) return std::nullopt;
            return instant_at((key == "first-at" ? visible.front() : visible.back())->position);
        }
        return std::nullopt;
    }
    if (n.kind != NodeKind::Fact) return std::nullopt;
    const IndexedFact* fact = fact_of(node);
    if (!fact) return std::nullopt;
    if (key == "seq") return Value::make_int(static_cast<std::int64_t>(n.index));
    if (key == "hash") return Value::make_text(domivel::hash_to_hex(fact->hash));
    if (key == "short") return Value::make_text(values_short_hash(fact->hash));
    if (key == "state" || key == "state-short") {
        const ChainIndex& c = chain();
        if (fact->position >= c.states.size()) return std::nullopt;
        const BlobHash& state = c.states[fact->position].first;
        return Value::make_text(key == "state" ? domivel::hash_to_hex(state) : values_short_hash(state));
    }
    return std::nullopt;
}

std::optional<Value> CorvanelAdapter::default_value(NodeId node) const {
    if (node >= nodes_.size()) return std::nullopt;
    const CorvanelNode n = nodes_[node];
    if (n.kind == NodeKind::Fact) {
        const IndexedFact* fact = fact_of(node);
        if (!fact) return std::nullopt;
        JsonValue whole = JsonValue::object();
        whole.members.emplace_back("kind", JsonValue::of_text(fact->kind));
        whole.members.emplace_back("entry", JsonValue::of_text(entry_id_text(fact->entry)));
        whole.members.emplace_back("body", fact->body);
        return Value::make_text(json::compact_json(whole));
    }
    if (n.kind != NodeKind::Entry) return std::nullopt;
    std::optional<FactRecord> fact = latest_fact_of_kind(n.state, n.entry, "core/blob-ref");
    const JsonValue* blob = fact ? json::member(fact->body, "blob") : nullptr;
    if (!blob || blob->kind != JsonValue::Kind::String) return std::nullopt;
    std::expected<BlobHash, domivel::HashHexError> hash = domivel::hash_from_hex(blob->text);
    if (!hash) return std::nullopt;
    std::expected<std::string, VaultError> bytes = vault_.read_blob(*hash);
    if (!bytes) return std::nullopt;
    std::expected<DecodedSource, SourceDecodeError> text = decode_source_text(decoding_, blob->text, *bytes);
    if (!text) return std::nullopt;
    return Value::make_text(std::move(text->text));
}

std::vector<Link> CorvanelAdapter::links(NodeId node) const {
    if (node >= nodes_.size()) return {};
    const CorvanelNode n = nodes_[node];
    std::vector<Link> out;
    if (n.kind == NodeKind::Head || n.kind == NodeKind::State) {
        std::expected<StateRecord, VaultError> state = vault_.load_state(n.state);
        if (!state) return out;
        if (state->previous) out.push_back(Link{"previous", intern_state(*state->previous)});
        const FactIndex& index = fact_index();
        if (auto it = index.added_by_state.find(n.state); it != index.added_by_state.end())
            for (const auto& [entry, i] : it->second) out.push_back(Link{"added", intern_fact(entry, i)});
        return out;
    }
    if (n.kind == NodeKind::Fact) {
        if (std::optional<NodeId> state = resolve(node, "state", std::nullopt)) out.push_back(Link{"state", *state});
        out.push_back(Link{"entry", intern_entry(head_, n.entry)});
    }
    return out;
}

std::vector<Link> CorvanelAdapter::backlinks(NodeId node) const {
    if (node >= nodes_.size()) return {};
    const CorvanelNode n = nodes_[node];
    if (n.kind != NodeKind::Head && n.kind != NodeKind::State) return {};
    const std::optional<std::size_t> p = position(n.state);
    if (!p || *p == 0) return {};
    return {Link{"previous", intern_state(chain().states[*p - 1].first)}};
}

std::optional<NodeId> CorvanelAdapter::resolve(NodeId node, std::string_view property,
                                               std::optional<std::string_view>) const {
    if (node >= nodes_.size()) return std::nullopt;
    const CorvanelNode n = nodes_[node];
    if ((n.kind == NodeKind::Head || n.kind == NodeKind::State) && property == "previous") {
        std::expected<StateRecord, VaultError> state = vault_.load_state(n.state);
        if (!state || !state->previous) return std::nullopt;
        return intern_state(*state->previous);
    }
    if (n.kind != NodeKind::Fact) return std::nullopt;
    if (property == "entry") return intern_entry(head_, n.entry);
    if (property == "state") {
        const IndexedFact* fact = fact_of(node);
        const ChainIndex& c = chain();
        if (!fact || fact->position >= c.states.size()) return std::nullopt;
        return intern_state(c.states[fact->position].first);
    }
    return std::nullopt;
}

}  // namespace tolvo::corvanel
