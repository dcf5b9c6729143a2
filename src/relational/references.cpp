// Declared references between tables, followed forwards (resolve, links) and
// backwards (backlinks, referrers, scoped reverse resolution). Every match goes
// through the keyed lookups, so a live database reads only the rows it needs.

#include <algorithm>
#include <unordered_set>

#include "core/value/text.h"
#include "relational/model.h"

namespace tolvo {

std::optional<bool> RelationalModel::reference_presence(NodeId from, NodeId to) const {
    std::optional<Decoded> a = decode(from);
    std::optional<Decoded> b = decode(to);
    auto has_table = [](const std::optional<Decoded>& d) { return d && (d->kind == Kind::Table || d->kind == Kind::Row); };
    if (!has_table(a) || !has_table(b)) return std::nullopt;
    const std::string& target = tables_[b->table].spec.name;
    for (const ReferenceSpec& ref : tables_[a->table].spec.references)
        if (ref.target == target) return true;
    return false;
}

std::vector<std::string> RelationalModel::reference_properties(NodeId from, NodeId to) const {
    std::optional<Decoded> a = decode(from);
    std::optional<Decoded> b = decode(to);
    auto has_table = [](const std::optional<Decoded>& d) { return d && (d->kind == Kind::Table || d->kind == Kind::Row); };
    if (!has_table(a) || !has_table(b)) return {};
    const TableSpec& spec = tables_[a->table].spec;
    const std::string& target = tables_[b->table].spec.name;
    std::vector<std::string> out;
    for (const ReferenceSpec& ref : spec.references)
        if (ref.target == target && ref.column < spec.columns.size()) out.push_back(spec.columns[ref.column]);
    return out;
}

bool RelationalModel::is_plain_property(NodeId node, std::string_view property) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Row) return false;
    std::optional<std::uint32_t> c = column_named(d->table, property);
    if (!c) return false;
    for (const ReferenceSpec& ref : tables_[d->table].spec.references)
        if (ref.column == *c) return false;
    return true;
}

std::optional<std::string> RelationalModel::reference_label(NodeId node) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Row) return std::nullopt;
    return tables_[d->table].spec.name;
}

std::optional<NodeId> RelationalModel::resolve(NodeId node, std::string_view property,
                                               std::optional<std::string_view> label) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Row) return std::nullopt;
    std::optional<std::uint32_t> c = column_named(d->table, property);
    std::optional<std::uint32_t> row = stored_row(*d);
    if (!c || !row) return std::nullopt;
    const std::optional<Value> cell = rows(d->table, *c).cell(*row, *c);
    if (!cell || cell->is_null()) return std::nullopt;
    const Value& value = *cell;
    // Reference specs never change once the model is made, whatever the lookups below store.
    const std::vector<ReferenceSpec>& refs = tables_[d->table].spec.references;
    if (label) {
        std::string target_column;
        for (const ReferenceSpec& ref : refs) {
            if (ref.column == *c && ref.target == *label) {
                target_column = ref.target_column;
                break;
            }
        }
        return find_row(*label, target_column, value);
    }
    for (const ReferenceSpec& ref : refs)
        if (ref.column == *c) return find_row(ref.target, ref.target_column, value);
    return std::nullopt;
}

std::vector<Link> RelationalModel::links(NodeId node) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Row) return {};
    std::optional<std::uint32_t> row = stored_row(*d);
    if (!row) return {};
    const TableSpec& spec = tables_[d->table].spec;
    std::vector<Link> out;
    for (const ReferenceSpec& ref : spec.references) {
        const std::optional<Value> cell = rows(d->table, ref.column).cell(*row, ref.column);
        if (!cell || cell->is_null()) continue;
        if (std::optional<NodeId> target = find_row(ref.target, ref.target_column, *cell))
            out.push_back(Link{spec.columns[ref.column], *target});
    }
    std::stable_sort(out.begin(), out.end(), [](const Link& a, const Link& b) {
        return std::string_view(a.label).compare(b.label) < 0;
    });
    return out;
}

std::vector<Link> RelationalModel::backlinks(NodeId node) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Row) return {};
    std::optional<std::uint32_t> row = stored_row(*d);
    if (!row) return {};
    const std::string& target = tables_[d->table].spec.name;
    std::vector<Link> out;
    for (std::size_t p : shown_) {
        const TableSpec& spec = tables_[p].spec;
        for (const ReferenceSpec& ref : spec.references) {
            if (ref.target != target) continue;
            std::optional<Value> value = cell_value(d->table, *row, ref.target_column);
            if (!value) continue;
            for (std::uint32_t m : rows_where(p, ref.column, *value))
                out.push_back(Link{spec.columns[ref.column], row_node(p, m)});
        }
    }
    return out;
}

std::optional<std::vector<NodeId>> RelationalModel::referrers(NodeId node, std::optional<std::string_view> property,
                                                               std::optional<std::string_view> label) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Row) return std::nullopt;
    const std::string& target = tables_[d->table].spec.name;
    if (label && *label != target) return std::vector<NodeId>{};
    // Per table, how many of its references into this table count.
    std::vector<std::size_t> counted(tables_.size(), 0);
    bool any = false;
    for (std::size_t p : shown_) {
        const TableSpec& spec = tables_[p].spec;
        for (const ReferenceSpec& ref : spec.references) {
            if (ref.target != target) continue;
            if (property && spec.columns[ref.column] != *property) continue;
            ++counted[p];
            any = true;
        }
    }
    if (!any) return std::nullopt;
    std::vector<NodeId> out;
    std::unordered_set<NodeId> seen;
    for (const Link& link : backlinks(node)) {
        if (property && link.label != *property) continue;
        if (seen.insert(link.node).second) out.push_back(link.node);
    }
    for (std::size_t p : shown_) {
        if (counted[p] < 2) continue;
        const Listing listed = listing(p);
        // The last position of each listed row; rows missing from the listing go after the listed ones.
        std::unordered_map<std::uint32_t, std::size_t> position;
        for (std::size_t i = 0; i < listed.size(); ++i) position[listed[i]] = i;
        std::vector<std::size_t> slots;
        std::vector<NodeId> rows;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if ((out[i] >> 44) != p + 1) continue;
            slots.push_back(i);
            rows.push_back(out[i]);
        }
        auto rank = [&](NodeId n) {
            auto hit = position.find(static_cast<std::uint32_t>(((n >> 12) & kMaxRows) - 1));
            return hit == position.end() ? listed.size() : hit->second;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](NodeId a, NodeId b) { return rank(a) < rank(b); });
        for (std::size_t i = 0; i < slots.size(); ++i) out[slots[i]] = rows[i];
    }
    return out;
}

std::optional<std::vector<NodeId>> RelationalModel::resolve_text(std::string_view scope, std::string_view property,
                                                                 NodeId node) const {
    if (scope.size() <= 2 || !scope.starts_with('/') || !scope.ends_with("/*")) return std::nullopt;
    std::optional<std::size_t> p = table_named(scope.substr(1, scope.size() - 3));
    if (!p || !keyed_usable(*p)) return std::nullopt;
    std::optional<std::uint32_t> j = column_named(*p, property);
    if (!j) return std::nullopt;
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Row) return std::nullopt;
    std::optional<std::uint32_t> row = stored_row(*d);
    if (!row) return std::nullopt;
    std::optional<Value> key = cell_value(d->table, *row, "");
    if (!key) return std::nullopt;
    const std::string& target = tables_[d->table].spec.name;
    for (const ReferenceSpec& ref : tables_[*p].spec.references) {
        if (ref.column != *j || ref.target != target || ref.target_column.empty()) continue;
        std::optional<Value> other = cell_value(d->table, *row, ref.target_column);
        if (!other || value_display(*other) != value_display(*key)) return std::nullopt;
        break;
    }
    std::vector<NodeId> out;
    for (std::uint32_t m : rows_where(*p, *j, *key)) out.push_back(row_node(*p, m));
    return out;
}

}  // namespace tolvo
