// Walking the model as a tree: tables, rows, cells, their names, values,
// metadata and locators.

#include <charconv>

#include "relational/model.h"

namespace tolvo {

namespace {

// The key a row name stands for: Int when the name is a canonical decimal
// integer, else the name as Text.
Value key_of_name(std::string_view name) {
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (error == std::errc() && end == name.data() + name.size() && std::to_string(n) == name)
        return Value::make_int(n);
    return Value::make_text(name);
}

}  // namespace

std::optional<RelationalModel::Decoded> RelationalModel::decode(NodeId node) const {
    if (node == 0) return Decoded{};
    const std::uint64_t t = node >> 44;
    const std::uint64_t r = (node >> 12) & kMaxRows;
    const std::uint64_t c = node & kMaxColumns;
    if (t == 0 || t > tables_.size()) return std::nullopt;
    if (r == 0 && c != 0) return std::nullopt;
    Decoded d;
    d.table = static_cast<std::size_t>(t - 1);
    d.kind = r == 0 ? Kind::Table : c == 0 ? Kind::Row : Kind::Cell;
    d.row = r == 0 ? 0 : static_cast<std::uint32_t>(r - 1);
    d.column = c == 0 ? 0 : static_cast<std::uint32_t>(c - 1);
    return d;
}

std::optional<std::uint32_t> RelationalModel::stored_row(const Decoded& d) const {
    if (d.kind != Kind::Row && d.kind != Kind::Cell) return std::nullopt;
    if (d.row >= stored_rows(d.table)) return std::nullopt;
    return d.row;
}

std::optional<std::string> RelationalModel::name(NodeId node) const {
    std::optional<Decoded> d = decode(node);
    if (!d) return std::nullopt;
    switch (d->kind) {
    case Kind::Root: return std::nullopt;
    case Kind::Table: return tables_[d->table].spec.name;
    case Kind::Row:
        if (std::optional<std::uint32_t> row = stored_row(*d)) return row_name(d->table, *row);
        return std::nullopt;
    case Kind::Cell: {
        const std::vector<std::string>& columns = tables_[d->table].spec.columns;
        if (d->column < columns.size()) return columns[d->column];
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<NodeId> RelationalModel::parent(NodeId node) const {
    std::optional<Decoded> d = decode(node);
    if (!d) return std::nullopt;
    switch (d->kind) {
    case Kind::Root: return std::nullopt;
    case Kind::Table: return NodeId{0};
    case Kind::Row: return node & ~((NodeId{1} << 44) - 1);
    case Kind::Cell: return node & ~kMaxColumns;
    }
    return std::nullopt;
}

std::vector<NodeId> RelationalModel::children(NodeId node) const {
    std::optional<Decoded> d = decode(node);
    if (!d) return {};
    std::vector<NodeId> out;
    switch (d->kind) {
    case Kind::Root:
        meet_table_changes();
        out.reserve(shown_.size());
        for (std::size_t t : shown_) out.push_back(table_node(t));
        break;
    case Kind::Table: {
        const Listing listed = listing(d->table);
        out.reserve(listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) out.push_back(row_node(d->table, listed[i]));
        break;
    }
    case Kind::Row:
        if (std::optional<std::uint32_t> row = stored_row(*d)) {
            const RowStore& rows = this->rows(d->table);
            for (std::uint32_t c = 0; c < rows.width() && rows.has_cell(*row, c); ++c)
                if (!rows.is_null(*row, c)) out.push_back(cell_node(d->table, d->row, c));
        }
        break;
    case Kind::Cell: break;
    }
    return out;
}

std::vector<NodeId> RelationalModel::children_named(NodeId node, std::string_view name) const {
    std::optional<Decoded> d = decode(node);
    if (!d) return {};
    switch (d->kind) {
    case Kind::Root:
        if (std::optional<std::size_t> t = table_named(name)) return {table_node(*t)};
        return {};
    case Kind::Row: {
        std::optional<std::uint32_t> c = column_named(d->table, name);
        std::optional<std::uint32_t> row = stored_row(*d);
        if (!c || !row || rows(d->table, *c).blank(*row, *c)) return {};
        return {cell_node(d->table, d->row, *c)};
    }
    case Kind::Cell: return {};
    case Kind::Table: break;
    }
    const std::size_t t = d->table;
    const std::string wanted(name);
    // Rows held as runs are named by distinct rowids.
    auto unique_names = [&] {
        const RowStore& rows = view(t).rows;
        return rows.run_rows() != 0 || names(t).size() == rows.size();
    };
    if (keyed_usable(t) || stored_named(t, wanted)) {
        std::optional<std::uint32_t> found = row_named(t, wanted, key_of_name(name));
        const bool listed = view(t).listing.has_value();
        if (found && (!listed || unique_names())) return {row_node(t, *found)};
        if (!found && !listed) return {};
    }
    const Listing listed = listing(t);
    if (unique_names()) {
        std::optional<std::uint32_t> hit = stored_named(t, wanted);
        if (!hit) return {};
        return {row_node(t, *hit)};
    }
    std::vector<NodeId> out;
    std::string scratch;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (name_text(t, listed[i], scratch) == name) out.push_back(row_node(t, listed[i]));
    return out;
}

std::optional<Value> RelationalModel::property(NodeId node, std::string_view name) const {
    Value value;
    if (!property_into(node, name, value)) return std::nullopt;
    return value;
}

bool RelationalModel::property_into(NodeId node, std::string_view name, Value& place) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Row) return false;
    std::optional<std::uint32_t> row = stored_row(*d);
    std::optional<std::uint32_t> c = column_named(d->table, name);
    if (!row || !c) return false;
    return rows(d->table, *c).cell_into(*row, *c, place);
}

std::optional<Value> RelationalModel::default_value(NodeId node) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind != Kind::Cell) return std::nullopt;
    std::optional<std::uint32_t> row = stored_row(*d);
    if (!row) return std::nullopt;
    return rows(d->table, d->column).cell(*row, d->column);
}

std::optional<Value> RelationalModel::metadata(NodeId node, std::string_view key) const {
    std::optional<Decoded> d = decode(node);
    if (!d) return std::nullopt;
    if (d->kind == Kind::Table) {
        const std::size_t t = d->table;
        if (key == "n-rows") return Value::make_int(static_cast<std::int64_t>(listing(t).size()));
        if (key == "n-loaded") return Value::make_int(static_cast<std::int64_t>(stored_rows(t)));
        if (key == "loaded") return Value::make_bool(view(t).listing.has_value());
        if (key == "columns") {
            ValueList names;
            for (const std::string& column : tables_[t].spec.columns) names.push_back(Value::make_text(column));
            return make_list_value(std::move(names));
        }
        if (key == "declared-types" && !tables_[t].spec.declared_types.empty()) {
            ValueList types;
            for (const std::string& type : tables_[t].spec.declared_types) types.push_back(Value::make_text(type));
            return make_list_value(std::move(types));
        }
        return std::nullopt;
    }
    if (d->kind != Kind::Row) return std::nullopt;
    if (key == "table") return Value::make_text(tables_[d->table].spec.name);
    if (key != "rowid") return std::nullopt;
    std::optional<std::uint32_t> row = stored_row(*d);
    if (!row) return std::nullopt;
    if (std::optional<std::int64_t> rowid = view(d->table).rows.rowid(*row)) return Value::make_int(*rowid);
    const Listing listed = listing(d->table);
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (listed[i] == d->row) return Value::make_int(static_cast<std::int64_t>(i + 1));
    return std::nullopt;
}

std::optional<std::uint32_t> RelationalModel::rowid_key(std::string_view table) const {
    for (const auto& held : tables_)
        if (held.spec.name == table) return held.spec.key_is_rowid ? held.spec.key : std::nullopt;
    return std::nullopt;
}

std::string RelationalModel::locator(NodeId node) const {
    std::optional<Decoded> d = decode(node);
    if (!d || d->kind == Kind::Root) return "/";
    const TableSpec& spec = tables_[d->table].spec;
    std::string out = "/" + spec.name;
    if (d->kind == Kind::Table) return out;
    if (std::optional<std::uint32_t> row = stored_row(*d)) out += "/" + row_name(d->table, *row);
    if (d->kind == Kind::Cell) out += "/" + (d->column < spec.columns.size() ? spec.columns[d->column] : std::string());
    return out;
}

}  // namespace tolvo
