// The catalogue of schema public: base tables, their columns and types, a
// one-column primary key, and the foreign keys into tables of schema public.

#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

namespace {

constexpr const char* kTables =
    "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' AND table_type = 'BASE TABLE' "
    "ORDER BY table_name";
constexpr const char* kColumns =
    "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = 'public' AND table_name = $1 "
    "ORDER BY ordinal_position";
// From the system catalogues, which show a table's constraints to every role that may read it (the
// information schema shows them to its owners alone).
constexpr const char* kPrimaryKey =
    "SELECT a.attname FROM pg_catalog.pg_constraint con JOIN pg_catalog.pg_class c ON c.oid = con.conrelid JOIN "
    "pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN LATERAL unnest(con.conkey) WITH ORDINALITY AS "
    "k(attnum, ord) ON true JOIN pg_catalog.pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum "
    "WHERE con.contype = 'p' AND n.nspname = 'public' AND c.relname = $1 ORDER BY k.ord";
// Only keys into schema public: a reference is followed by the bare table
// name, which must not lead to a public table of another schema's name.
constexpr const char* kForeignKeys =
    "SELECT a.attname, cf.relname, af.attname FROM pg_catalog.pg_constraint con JOIN pg_catalog.pg_class c ON c.oid = "
    "con.conrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN pg_catalog.pg_class cf ON cf.oid = "
    "con.confrelid JOIN pg_catalog.pg_namespace nf ON nf.oid = cf.relnamespace JOIN LATERAL unnest(con.conkey, "
    "con.confkey) WITH ORDINALITY AS k(conkey, confkey, ord) ON true JOIN pg_catalog.pg_attribute a ON a.attrelid = "
    "con.conrelid AND a.attnum = k.conkey JOIN pg_catalog.pg_attribute af ON af.attrelid = con.confrelid AND "
    "af.attnum = k.confkey WHERE con.contype = 'f' AND n.nspname = 'public' AND nf.nspname = 'public' AND c.relname = "
    "$1 ORDER BY con.oid, k.ord";

// What the catalogue read above rests on, as one text: the base tables of schema public, their
// columns with their types and the rights on both, and their keys and references. Another session's
// change of any of them commits a new text; the tables are then read again.
constexpr const char* kVersion =
    "WITH t AS (SELECT c.oid, c.relname, c.relkind, c.relacl FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace "
    "n ON n.oid = c.relnamespace WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')) "
    "SELECT pg_catalog.md5(pg_catalog.concat("
    "(SELECT pg_catalog.string_agg(ROW(t.oid, t.relname, t.relkind, t.relacl)::text, ',' ORDER BY t.oid) FROM t), ';', "
    "(SELECT pg_catalog.string_agg(ROW(a.attrelid, a.attnum, a.attname, a.atttypid, a.atttypmod, a.attacl)::text, ',' "
    "ORDER BY a.attrelid, a.attnum) FROM pg_catalog.pg_attribute a JOIN t ON t.oid = a.attrelid WHERE a.attnum > 0 "
    "AND NOT a.attisdropped), ';', "
    "(SELECT pg_catalog.string_agg(ROW(con.oid, con.conrelid, con.contype, con.conkey, con.confrelid, "
    "con.confkey)::text, ',' ORDER BY con.oid) FROM pg_catalog.pg_constraint con JOIN t ON t.oid = con.conrelid "
    "WHERE con.contype IN ('p', 'f'))))";

std::string cell_text(const PgResult& result, int row, int column) { return std::string(result.text(row, column)); }

// The table with its names as shown.
TableSpec shown(const TableSpec& spec) {
    TableSpec out = spec;
    out.name = postgres_readable_text(spec.name);
    for (std::string& column : out.columns) column = postgres_readable_text(column);
    for (ReferenceSpec& reference : out.references) {
        reference.target = postgres_readable_text(reference.target);
        reference.target_column = postgres_readable_text(reference.target_column);
    }
    return out;
}

}  // namespace

std::expected<PostgresTable, std::string> postgres_table(const PgConnection& connection, const std::string& name) {
    PostgresTable table;
    TableSpec& spec = table.server_spec;
    spec.name = name;
    const std::vector<std::optional<std::string>> named{name};
    std::expected<PgResult, std::string> columns = postgres_run(connection, kColumns, named);
    if (!columns) return std::unexpected(std::move(columns.error()));
    for (int r = 0; r < columns->rows(); ++r) {
        spec.columns.push_back(cell_text(*columns, r, 0));
        table.column_types.push_back(cell_text(*columns, r, 1));
    }
    std::expected<PgResult, std::string> key = postgres_run(connection, kPrimaryKey, named);
    if (!key) return std::unexpected(std::move(key.error()));
    if (key->rows() == 1) {
        const std::string_view column = key->text(0, 0);
        for (std::size_t c = 0; c < spec.columns.size(); ++c) {
            if (spec.columns[c] != column) continue;
            spec.key = static_cast<std::uint32_t>(c);
            break;
        }
    }
    std::expected<PgResult, std::string> references = postgres_run(connection, kForeignKeys, named);
    if (!references) return std::unexpected(std::move(references.error()));
    for (int r = 0; r < references->rows(); ++r) {
        const std::string_view local = references->text(r, 0);
        for (std::size_t c = 0; c < spec.columns.size(); ++c) {
            if (spec.columns[c] != local) continue;
            spec.references.push_back(
                ReferenceSpec{cell_text(*references, r, 1), static_cast<std::uint32_t>(c), cell_text(*references, r, 2)});
            break;
        }
    }
    table.spec = shown(spec);
    return table;
}

std::expected<PostgresCatalogue, std::string> postgres_catalogue(const PgConnection& connection) {
    std::expected<PgResult, std::string> tables = postgres_run(connection, kTables);
    if (!tables) return std::unexpected(std::move(tables.error()));
    PostgresCatalogue catalogue;
    for (int t = 0; t < tables->rows(); ++t) {
        std::expected<PostgresTable, std::string> table = postgres_table(connection, cell_text(*tables, t, 0));
        if (!table) return std::unexpected(std::move(table.error()));
        catalogue.specs.push_back(std::move(table->spec));
        catalogue.server_specs.push_back(std::move(table->server_spec));
        catalogue.column_types.push_back(std::move(table->column_types));
    }
    return catalogue;
}

std::expected<std::string, std::string> postgres_catalogue_version(const PgConnection& connection) {
    std::expected<PgResult, std::string> version = postgres_run(connection, kVersion);
    if (!version) return std::unexpected(std::move(version.error()));
    if (version->rows() != 1 || version->columns() != 1 || version->is_null(0, 0))
        return std::unexpected(std::string("the server gave no version of its catalogue"));
    return cell_text(*version, 0, 0);
}

std::expected<bool, std::string> postgres_table_unchanged(const PgConnection& connection, const TableSpec& spec) {
    // The snapshot's row of the table in pg_class against the file the server reads now: a table
    // emptied has a new file, one made again a row the snapshot does not see.
    std::expected<PgResult, std::string> same = postgres_run(
        connection,
        "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_class c WHERE c.oid = pg_catalog.to_regclass($1) AND "
        "c.relfilenode = pg_catalog.pg_relation_filenode(c.oid))",
        {"public." + sql_quote_ident(spec.name)});
    if (!same) return std::unexpected(std::move(same.error()));
    return same->rows() == 1 && same->columns() == 1 && same->text(0, 0) == "t";
}

}  // namespace tolvo
