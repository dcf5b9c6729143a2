// The relational model over a counting in-memory backend: node ids, naming,
// keyed batches and their budget, whole-read fall-backs, references, plan
// hooks and the eager model.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "core/value/text.h"
#include "exec/run/call_scope.h"
#include "exec/run/frame.h"
#include "relational/model.h"
#include "relational/refs_config.h"

namespace tolvo {
namespace {

// Tables held in memory, answering whole and keyed reads and counting them.
struct Backend {
    std::vector<std::vector<FetchedRow>> tables;
    std::vector<std::vector<Value>> keyed_calls;  // the keys of every keyed call
    std::vector<std::optional<std::uint32_t>> keyed_columns;
    int whole_reads = 0;
    int filtered_reads = 0;
    bool keyed_fails = false;
    std::optional<std::string> whole_fails;
};

FetchedRow row(std::optional<std::int64_t> rowid, std::vector<Value> cells) { return FetchedRow{rowid, std::move(cells)}; }
Value I(std::int64_t n) { return Value::make_int(n); }
Value T(const char* s) { return Value::make_text(s); }

RelationalModel lazy_model(std::shared_ptr<Backend> backend, std::vector<TableSpec> specs) {
    ReadTable whole = [backend](std::size_t t, const TableSpec&, RowStore& into) -> ReadFailure {
        ++backend->whole_reads;
        if (backend->whole_fails) return *backend->whole_fails;
        for (const FetchedRow& r : backend->tables[t]) into.append(r);
        return std::nullopt;
    };
    ReadKeyed keyed = [backend](std::size_t t, const TableSpec& spec, std::optional<std::uint32_t> column,
                                const std::vector<Value>& keys, RowStore& into) -> ReadFailure {
        backend->keyed_calls.push_back(keys);
        backend->keyed_columns.push_back(column);
        if (backend->keyed_fails) return std::string("no such column");
        const std::uint32_t c = column.value_or(spec.key.value_or(0));
        std::unordered_set<std::string> wanted;
        for (const Value& k : keys) wanted.insert(value_display(k));
        for (const FetchedRow& r : backend->tables[t])
            if (wanted.contains(value_display(r.cells[c]))) into.append(r);
        return std::nullopt;
    };
    // Every row may pass: the model judges them itself. With columns asked, a row holds those
    // cells alone, Null in the gaps between them.
    ReadWhere where = [backend](std::size_t t, const TableSpec&, const RowFilter& filter, RowStore& into) {
        ++backend->filtered_reads;
        for (const FetchedRow& r : backend->tables[t]) {
            if (filter.column_only) {
                into.append(FetchedRow{std::nullopt, {r.cells[filter.column]}});
                continue;
            }
            FetchedRow asked = r;
            if (!filter.columns.empty()) {
                asked.cells.assign(filter.columns.back() + 1, Value());
                for (std::uint32_t c : filter.columns) asked.cells[c] = r.cells[c];
            }
            into.append(asked);
        }
        return true;
    };
    return RelationalModel(std::move(specs), std::move(whole))
        .with_keyed_reader(std::move(keyed))
        .with_filtered_reader(std::move(where));
}

// users(id key, name) and orders(id key, customer -> users, agent -> users).
struct Shop {
    std::shared_ptr<Backend> backend = std::make_shared<Backend>();
    RelationalModel model;
    Shop() : model(make()) {}
    RelationalModel make() {
        backend->tables = {
            {row(1, {I(7), T("ann")}), row(2, {I(42), T("bob")})},
            {row(1, {I(1), I(42), I(7)}), row(2, {I(2), I(42), Value()}), row(3, {I(3), I(7), I(42)})},
        };
        TableSpec users{0, "users", {"id", "name"}, {}};
        TableSpec orders{0, "orders", {"id", "customer", "agent"}, {{"users", 1, ""}, {"users", 2, ""}}};
        return lazy_model(backend, {users, orders});
    }
};

TEST(RelationalNodeIds, FieldsPackTableRowAndColumn) {
    struct Case {
        std::uint64_t t, r, c;
        NodeId id;
    };
    for (const Case& k : {Case{0, 0, 0, (NodeId{1} << 44) + 4096 + 1}, Case{1, 2, 3, (NodeId{2} << 44) + (3 << 12) + 4}})
        EXPECT_EQ(cell_node(k.t, k.r, k.c), k.id);
    EXPECT_EQ(table_node(0), NodeId{1} << 44);
    EXPECT_EQ(row_node(0, 0), (NodeId{1} << 44) + 4096);
}

TEST(RelationalNodeIds, WiderSchemasAreRefused) {
    TableSpec wide{std::nullopt, "T", std::vector<std::string>(4096, "c"), {}};
    EXPECT_EQ(unaddressable_schema(std::vector<TableSpec>{wide}),
              "table 'T' has 4096 columns; at most 4095 can be addressed");
    wide.columns.pop_back();
    EXPECT_EQ(unaddressable_schema(std::vector<TableSpec>{wide}), std::nullopt);
}

FetchedRow repeated(std::optional<std::int64_t> rowid, std::vector<Value> cells, std::uint32_t repeat) {
    return FetchedRow{rowid, std::move(cells), repeat};
}

// A row given with a repeat count stands for that many rows; the eager model
// stores it once when the table is named by rising rowids, and row by row
// otherwise, with the same answers either way.
TEST(RelationalModel, RepeatedRowsAnswerAsTheRowsTheyStandFor) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> key;
        std::vector<FetchedRow> rows;
        std::vector<std::string> names;    // of the listed rows
        std::vector<std::string> values;   // of column v, in listed order
        std::size_t stored_once;           // rows held by runs past their first
    };
    const std::vector<Case> cases = {
        {"rising rowids", std::nullopt,
         {row(2, {T("h")}), repeated(3, {T("x")}, 3), repeated(6, {Value()}, 2), row(8, {T("y")})},
         {"2", "3", "4", "5", "6", "7", "8"}, {"h", "x", "x", "x", "", "", "y"}, 3},
        {"a rowid falling back", std::nullopt, {repeated(5, {T("x")}, 2), row(1, {T("y")})},
         {"5", "6", "1"}, {"x", "x", "y"}, 0},
        {"keyed rows", 0, {repeated(1, {T("k")}, 2), row(3, {T("m")})}, {"k", "k", "m"}, {"k", "k", "m"}, 0},
        {"a repeat of none", std::nullopt, {row(1, {T("a")}), repeated(2, {T("gone")}, 0), row(3, {T("b")})},
         {"1", "3"}, {"a", "b"}, 0},
    };
    for (const Case& k : cases) {
        RelationalModel model = relational_from_tables({{TableSpec{k.key, "t", {"v"}, {}}, k.rows}});
        std::vector<std::string> names, values;
        for (NodeId r : model.children(table_node(0))) {
            names.push_back(model.name(r).value_or("?"));
            std::optional<Value> v = model.property(r, "v");
            values.push_back(v && !v->is_null() ? value_display(*v) : "");
            EXPECT_EQ(model.locator(r), "/t/" + names.back()) << k.what;
            const std::vector<NodeId> named = model.children_named(table_node(0), names.back());
            EXPECT_NE(std::find(named.begin(), named.end(), r), named.end()) << k.what << " " << names.back();
        }
        EXPECT_EQ(names, k.names) << k.what;
        EXPECT_EQ(values, k.values) << k.what;
        EXPECT_EQ(model.rows_state(0).rows.run_rows(), k.stored_once) << k.what;
        EXPECT_EQ(model.metadata(table_node(0), "n-rows")->as_int(), static_cast<std::int64_t>(k.names.size()));
        EXPECT_TRUE(model.children_named(table_node(0), "9").empty()) << k.what;
    }
}

TEST(RelationalModel, NamesKeylessRowsByRowidAndRepeatsKeepTheirOwnRows) {
    RelationalModel model = relational_from_tables({
        {TableSpec{std::nullopt, "n", {"v"}, {}}, {row(1, {T("a")}), row(2, {T("b")}), row(3, {T("c")})}},
        {TableSpec{std::nullopt, "z", {"v"}, {}}, {row(std::nullopt, {T("a")}), row(std::nullopt, {T("b")})}},
        {TableSpec{0, "k", {"v"}, {}}, {row(std::nullopt, {T("a")}), row(std::nullopt, {T("b")}), row(std::nullopt, {T("a")})}},
    });
    EXPECT_EQ(model.name(row_node(0, 2)), "3");
    EXPECT_EQ(model.stored_named(1, "0"), 1u);
    EXPECT_EQ(model.children_named(table_node(2), "a"), (std::vector<NodeId>{row_node(2, 0), row_node(2, 2)}));
    EXPECT_EQ(model.metadata(row_node(1, 1), "rowid")->as_int(), 2);
    EXPECT_EQ(model.locator(row_node(1, 0)), "/z/0");
    EXPECT_EQ(model.cell_value(1, 0, "")->kind(), ValueKind::Null);
    EXPECT_EQ(model.cell_value(0, 0, "")->as_int(), 1);
    EXPECT_EQ(model.cell_value(0, 0, "nope"), std::nullopt);
}

TEST(RelationalModel, PropertiesFollowTheNameAskedWhateverWasAskedBefore) {
    // Two tables whose columns share names in other orders. The names are asked through one
    // buffer whose text changes in place, as a caller reusing its storage does, and through
    // fresh copies; every answer is the named column's, read by value and written over a place.
    RelationalModel model = relational_from_tables({
        {TableSpec{0, "a", {"id", "name", "kind"}, {}}, {row(1, {I(1), T("one"), T("k1")})}},
        {TableSpec{0, "b", {"kind", "id", "name", "extra"}, {}}, {row(1, {T("k2"), I(2), T("two"), I(9)})}},
    });
    struct Ask {
        std::size_t table;
        const char* name;
        const char* want;  // the display text; none: no such column
    };
    const std::vector<Ask> asks = {
        {0, "id", "1"},   {0, "name", "one"}, {1, "id", "2"},      {1, "name", "two"}, {0, "kind", "k1"},
        {1, "kind", "k2"}, {1, "extra", "9"}, {0, "extra", nullptr}, {0, "nam", nullptr}, {1, "id", "2"},
        {0, "name", "one"}, {1, "kind", "k2"}, {0, "id", "1"},     {1, "names", nullptr}, {1, "extra", "9"},
    };
    std::string buffer;
    buffer.reserve(64);
    Value place = Value::make_text("before");
    for (int round = 0; round < 2; ++round) {
        for (const Ask& ask : asks) {
            buffer.assign(ask.name);
            const std::string fresh(ask.name);
            const std::string_view name = round == 0 ? std::string_view(buffer) : std::string_view(fresh);
            const NodeId r = row_node(ask.table, 0);
            const std::optional<Value> got = model.property(r, name);
            const bool written = model.property_into(r, name, place);
            if (!ask.want) {
                EXPECT_EQ(got, std::nullopt) << ask.table << " " << ask.name;
                EXPECT_FALSE(written) << ask.table << " " << ask.name;
                continue;
            }
            ASSERT_TRUE(got && written) << ask.table << " " << ask.name;
            EXPECT_EQ(value_display(*got), ask.want) << ask.table << " " << ask.name;
            EXPECT_EQ(value_display(place), ask.want) << ask.table << " " << ask.name;
        }
    }
}

TEST(RelationalModel, EagerRefetchIsAnInternalFault) {
    try {
        RowStore into;
        (void)eager_model_refetch(0, TableSpec{std::nullopt, "sheet", {}, {}}, into);
        FAIL() << "no fault raised";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "internal error: entered unreachable code: eager model refetched table 'sheet'");
    }
}

TEST(RelationalModel, ARowSourceThatCallsBackIntoTheModelIsAFault) {
    auto model = std::make_shared<std::optional<RelationalModel>>();
    std::weak_ptr<std::optional<RelationalModel>> weak = model;
    model->emplace(std::vector<TableSpec>{TableSpec{std::nullopt, "a", {"v"}, {}}, TableSpec{std::nullopt, "b", {"v"}, {}}},
                   [weak](std::size_t table, const TableSpec&, RowStore&) -> ReadFailure {
                       if (table == 0) (*weak.lock())->listing(1);
                       return std::nullopt;
                   });
    EXPECT_THROW((*model)->listing(0), std::logic_error);
    EXPECT_TRUE((*model)->listing(1).empty());  // the model is usable afterwards
}

TEST(RelationalModel, NullCellsAreNoChildrenButReadAsNull) {
    Shop shop;
    const NodeId order2 = shop.model.children_named(table_node(1), "2").front();
    EXPECT_EQ(shop.model.children(order2), (std::vector<NodeId>{cell_node(1, 0, 0), cell_node(1, 0, 1)}));
    EXPECT_TRUE(shop.model.children_named(order2, "agent").empty());
    EXPECT_TRUE(shop.model.property(order2, "agent")->is_null());
}

TEST(RelationalKeyed, NameReadsOneRowByKeyAndNeverTheTable) {
    struct Case {
        const char* name;
        ValueKind key;
        std::size_t found;
    };
    for (const Case& k : {Case{"42", ValueKind::Int, 1}, Case{"042", ValueKind::Text, 0}, Case{"+42", ValueKind::Text, 0},
                          Case{"-0", ValueKind::Text, 0}, Case{"99", ValueKind::Int, 0}}) {
        Shop shop;
        EXPECT_EQ(shop.model.children_named(table_node(0), k.name).size(), k.found) << k.name;
        ASSERT_EQ(shop.backend->keyed_calls.size(), 1u) << k.name;
        EXPECT_EQ(shop.backend->keyed_calls[0][0].kind(), k.key) << k.name;
        EXPECT_EQ(shop.backend->whole_reads, 0) << k.name;
        EXPECT_FALSE(shop.model.rows_state(0).listing) << k.name;
        // Asked once: a second lookup of the same name makes no call.
        shop.model.children_named(table_node(0), k.name);
        EXPECT_EQ(shop.backend->keyed_calls.size(), 1u) << k.name;
    }
}

TEST(RelationalKeyed, LoadedAndCountsAroundAKeyedRead) {
    Shop shop;
    shop.model.children_named(table_node(0), "42");
    EXPECT_FALSE(shop.model.metadata(table_node(0), "loaded")->as_bool());
    EXPECT_EQ(shop.model.metadata(table_node(0), "n-loaded")->as_int(), 1);
    EXPECT_EQ(shop.model.metadata(table_node(0), "n-rows")->as_int(), 2);
    EXPECT_TRUE(shop.model.metadata(table_node(0), "loaded")->as_bool());
    // The row read by key keeps its index; the whole read added only the other one.
    EXPECT_EQ(shop.model.rows_state(0).listing->indexes(), (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(shop.model.metadata(table_node(0), "n-loaded")->as_int(), 2);
}

TEST(RelationalKeyed, BatchesOf400AndABudgetOf64Calls) {
    auto backend = std::make_shared<Backend>();
    std::vector<FetchedRow> rows;
    for (int i = 0; i < 30000; ++i) rows.push_back(row(i + 1, {I(i)}));
    backend->tables = {rows};
    RelationalModel model = lazy_model(backend, {TableSpec{0, "t", {"v"}, {}}});
    std::vector<Value> keys;
    for (int i = 0; i < 401; ++i) keys.push_back(I(i));
    keys.push_back(Value());
    keys.push_back(T("5"));  // the same key as Int 5
    EXPECT_TRUE(model.keyed_read(0, std::nullopt, keys));
    ASSERT_EQ(backend->keyed_calls.size(), 2u);
    EXPECT_EQ(backend->keyed_calls[0].size(), 400u);
    EXPECT_EQ(backend->keyed_calls[1].size(), 1u);

    // 62 more calls are allowed; the 65th is not made and the table is read whole.
    keys.clear();
    for (int i = 1000; i < 1000 + 400 * 63; ++i) keys.push_back(I(i));
    EXPECT_FALSE(model.keyed_read(0, std::nullopt, keys));
    EXPECT_EQ(backend->keyed_calls.size(), 64u);
    EXPECT_EQ(backend->whole_reads, 1);
    EXPECT_TRUE(model.rows_state(0).keyed_off);
    EXPECT_EQ(model.rows_where(0, 0, I(29999)).size(), 1u);
    EXPECT_EQ(backend->keyed_calls.size(), 64u);
}

TEST(RelationalKeyed, AFailingKeyedReadFallsBackToOneWholeRead) {
    push_run_frame();
    Shop shop;
    shop.backend->keyed_fails = true;
    EXPECT_EQ(shop.model.children_named(table_node(0), "42").size(), 1u);
    EXPECT_EQ(shop.backend->whole_reads, 1);
    EXPECT_TRUE(shop.model.rows_state(0).keyed_off);
    pop_run_frame();
    EXPECT_EQ(take_run_error(), std::nullopt);
}

TEST(RelationalKeyed, AFailedWholeReadIsNeverKeptAndIsAskedAgainByTheNextRun) {
    push_run_frame();
    Shop shop;
    shop.backend->whole_fails = "disk I/O error";
    EXPECT_TRUE(shop.model.children(table_node(1)).empty());
    pop_run_frame();
    EXPECT_EQ(take_run_error(), "loading table 'orders': disk I/O error");
    // The next run reads again and fails again: the failure is told again, not an empty table.
    push_run_frame();
    EXPECT_TRUE(shop.model.children(table_node(1)).empty());
    EXPECT_EQ(shop.backend->whole_reads, 2);
    EXPECT_FALSE(shop.model.rows_state(1).listing.has_value());
    pop_run_frame();
    EXPECT_EQ(take_run_error(), "loading table 'orders': disk I/O error");
    // Once the source answers, the rows come.
    shop.backend->whole_fails.reset();
    push_run_frame();
    EXPECT_FALSE(shop.model.children(table_node(1)).empty());
    EXPECT_EQ(shop.backend->whole_reads, 3);
    pop_run_frame();
    EXPECT_EQ(take_run_error(), std::nullopt);
}

TEST(RelationalReferences, ResolveLinksAndBacklinks) {
    Shop shop;
    const NodeId order1 = shop.model.children_named(table_node(1), "1").front();
    const NodeId bob = *shop.model.resolve(order1, "customer", std::nullopt);
    EXPECT_EQ(shop.model.locator(bob), "/users/42");
    EXPECT_EQ(shop.model.resolve(order1, "customer", "orders"), std::nullopt);  // no order 42
    const std::vector<Link> links = shop.model.links(order1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].label, "agent");
    EXPECT_EQ(shop.model.locator(links[0].node), "/users/7");
    EXPECT_EQ(links[1].label, "customer");
    EXPECT_EQ(shop.backend->whole_reads, 0);

    // Orders 1 and 2 name bob as customer, order 3 as agent: by spec, then by rows_where.
    std::vector<std::string> seen;
    for (const Link& link : shop.model.backlinks(bob)) seen.push_back(link.label + " " + shop.model.locator(link.node));
    EXPECT_EQ(seen, (std::vector<std::string>{"customer /orders/1", "customer /orders/2", "agent /orders/3"}));
    // Two references from orders: referrers come in the orders' listing order.
    std::vector<std::string> referrers;
    const std::optional<std::vector<NodeId>> found = shop.model.referrers(bob, std::nullopt, std::nullopt);
    ASSERT_TRUE(found);
    for (NodeId n : *found) referrers.push_back(shop.model.locator(n));
    EXPECT_EQ(referrers, (std::vector<std::string>{"/orders/1", "/orders/2", "/orders/3"}));
    EXPECT_EQ(shop.model.referrers(bob, std::nullopt, "orders"), std::vector<NodeId>{});
    EXPECT_EQ(shop.model.referrers(links[1].node, "total", std::nullopt), std::nullopt);
}

TEST(RelationalReferences, ScopedReverseResolutionReadsByKeyWhileTheTableIsUnlisted) {
    Shop shop;
    const NodeId ann = shop.model.children_named(table_node(0), "7").front();
    std::optional<std::vector<NodeId>> found = shop.model.resolve_text("/orders/*", "customer", ann);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(shop.model.locator(found->front()), "/orders/3");
    EXPECT_EQ(shop.backend->keyed_columns.back(), std::optional<std::uint32_t>(1));
    shop.model.children(table_node(1));
    EXPECT_EQ(shop.model.resolve_text("/orders/*", "customer", ann), std::nullopt);
    EXPECT_EQ(shop.model.resolve_text("/orders", "customer", ann), std::nullopt);
}

TEST(RelationalPlan, PrefetchBatchesTheReferencedKeys) {
    auto backend = std::make_shared<Backend>();
    std::vector<FetchedRow> orders;
    std::vector<FetchedRow> customers;
    for (int i = 0; i < 500; ++i) {
        orders.push_back(row(i + 1, {I(i), i % 7 == 0 ? Value() : I(i)}));
        customers.push_back(row(i + 1, {I(i)}));
    }
    backend->tables = {customers, orders};
    RelationalModel model = lazy_model(
        backend, {TableSpec{0, "customers", {"id"}, {}}, TableSpec{0, "orders", {"id", "customer"}, {{"customers", 1, ""}}}});
    model.children(table_node(1));
    std::vector<NodeId> rows;
    for (std::uint32_t r = 0; r < 500; ++r) rows.push_back(row_node(1, r));
    rows.push_back(table_node(0));
    model.prefetch(rows, 0);
    ASSERT_EQ(backend->keyed_calls.size(), 2u);
    EXPECT_EQ(backend->keyed_calls[0].size() + backend->keyed_calls[1].size(), 500u - 72u);
    EXPECT_EQ(model.stored_rows(0), 500u - 72u);
}

TEST(RelationalPlan, EstimatesAreCachedAndFailuresAskAgain) {
    auto backend = std::make_shared<Backend>();
    backend->tables = {{}};
    auto asked = std::make_shared<int>(0);
    auto fails = std::make_shared<bool>(false);
    auto estimator = std::make_shared<const std::function<std::expected<Estimate, std::string>(
        std::size_t, const TableSpec&, const std::vector<EqualityFilter>&)>>(
        [asked, fails](std::size_t, const TableSpec&, const std::vector<EqualityFilter>& filters)
            -> std::expected<Estimate, std::string> {
            ++*asked;
            if (*fails) return std::unexpected(std::string("no stat"));
            Estimate e;
            e.nodes = {0, filters.empty() ? 1000u : 10u};
            return e;
        });
    RelationalModel model =
        lazy_model(backend, {TableSpec{0, "users", {"id", "email"}, {}}}).with_estimator(estimator);
    const std::vector<std::string> names{"users"};
    const Value x = T("x");
    StepRequest step;
    step.tests.push_back(StepValueTest{0, "email", &x});
    EXPECT_EQ(model.walk_path(names, step)->nodes.second, 10u);
    EXPECT_EQ(model.walk_path(names, step)->nodes.second, 10u);
    EXPECT_EQ(*asked, 1);
    EXPECT_EQ(model.node_at_path(names, step), (std::vector<std::uint8_t>{1}));
    *fails = true;
    StepRequest any;
    EXPECT_EQ(model.walk_path(names, any), std::nullopt);
    EXPECT_EQ(model.walk_path(names, any), std::nullopt);
    EXPECT_EQ(*asked, 3);
    StepRequest named;
    named.name = "42";
    const Estimate one = *model.walk_path(names, named);
    EXPECT_EQ(one.nodes, (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
    EXPECT_EQ(one.confidence, Confidence::Exact);
    EXPECT_EQ(model.push_down(table_node(0), any), std::nullopt);
    model.children(table_node(0));
    EXPECT_EQ(model.push_down(table_node(0), any), 0u);
}

// A table whose column v holds numbers, texts that read as numbers and texts that do not.
struct Mixed {
    std::shared_ptr<Backend> backend = std::make_shared<Backend>();
    RelationalModel model;
    Mixed() : model(make()) {}
    RelationalModel make() {
        const std::vector<Value> cells = {I(42), Value::make_float(42.0), T("042"), T(" 42"), T("42"), T("abc"),
                                          Value(), Value::make_float(42.5), I(7), T("Bob"), Value::make_bool(true)};
        std::vector<FetchedRow> rows;
        for (std::size_t i = 0; i < cells.size(); ++i)
            rows.push_back(row(static_cast<std::int64_t>(i + 1), {I(static_cast<std::int64_t>(i + 1)), cells[i]}));
        backend->tables = {rows};
        return lazy_model(backend, {TableSpec{0, "t", {"id", "v"}, {}}});
    }
    std::vector<std::string> names(const StepCandidates& answer) {
        std::vector<std::string> out;
        for (const Candidate& c : answer.candidates) out.push_back(*model.name(c.first));
        return out;
    }
};

TEST(RelationalPlan, ChildrenForStepJudgesTheTestAsTheExecutorDoes) {
    struct Case {
        std::uint8_t op;
        Value literal;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {0, I(42), {"1", "2", "3", "4", "5"}},
        {0, T("42"), {"1", "2", "3", "4", "5"}},
        {0, T("abc"), {"6"}},
        {0, T("bob"), {}},
        {1, I(42), {"6", "7", "8", "9", "10", "11"}},
        {2, I(42), {"9"}},
        {3, I(42), {"1", "2", "3", "4", "5", "9"}},
        {4, I(42), {"8"}},
        {5, Value::make_float(42.5), {"8"}},
        {4, T("B"), {"6", "10"}},
        {0, Value::make_bool(true), {"11"}},
    };
    for (const Case& k : cases) {
        for (bool listed : {false, true}) {
            Mixed mixed;
            if (listed) mixed.model.children(table_node(0));
            StepRequest step;
            step.tests.push_back(StepValueTest{static_cast<std::uint8_t>(k.op == 0 ? 0 : 1), "v", &k.literal, k.op});
            std::optional<StepCandidates> answer = mixed.model.children_for_step(table_node(0), step);
            const std::string label = std::to_string(k.op) + " " + value_display(k.literal) + (listed ? " listed" : "");
            ASSERT_TRUE(answer) << label;
            EXPECT_EQ(mixed.names(*answer), k.rows) << label;
            EXPECT_EQ(answer->applied, (std::vector<std::uint8_t>{1})) << label;
            EXPECT_EQ(mixed.backend->whole_reads, listed ? 1 : 0) << label;
            EXPECT_EQ(mixed.backend->filtered_reads, listed ? 0 : 1) << label;
            // The count of the same step agrees, and a listed table is not read again.
            EXPECT_EQ(mixed.model.push_down(table_node(0), step), k.rows.size()) << label;
            EXPECT_EQ(mixed.backend->whole_reads, listed ? 1 : 0) << label;
            EXPECT_EQ(mixed.backend->filtered_reads, listed ? 0 : 2) << label;
        }
    }
}

TEST(RelationalPlan, ChildrenForStepLeavesOtherStepsToTheExecutor) {
    Mixed mixed;
    const Value bob = T("Bob");
    const Value when = Value::make_instant(Instant{});
    StepRequest two;
    two.tests = {StepValueTest{0, "v", &bob}, StepValueTest{0, "v", &bob}};
    StepRequest unknown;
    unknown.tests = {StepValueTest{0, "nope", &bob}};
    StepRequest timed;
    timed.tests = {StepValueTest{0, "v", &when}};
    StepRequest contains;
    contains.tests = {StepValueTest{1, "v", &bob, 6}};
    StepRequest named;
    named.name = "3";
    named.tests = {StepValueTest{0, "v", &bob}};
    StepRequest deep;
    deep.descendants = true;
    deep.tests = {StepValueTest{0, "v", &bob}};
    for (const StepRequest* step : {&two, &unknown, &timed, &contains, &named, &deep}) {
        EXPECT_FALSE(mixed.model.children_for_step(table_node(0), *step));
        EXPECT_FALSE(mixed.model.push_down(table_node(0), *step));
    }
    EXPECT_EQ(mixed.backend->whole_reads + mixed.backend->filtered_reads, 0);
}

TEST(RelationalPlan, ACountMeetingACellOfAnotherKindIsLeftToTheWalk) {
    for (bool listed : {false, true}) {
        Mixed mixed;
        mixed.backend->tables[0].push_back(row(12, {I(12), Value::make_instant(Instant{})}));
        if (listed) mixed.model.children(table_node(0));
        const Value n = I(42);
        StepRequest step;
        step.tests = {StepValueTest{0, "v", &n}};
        EXPECT_EQ(mixed.model.push_down(table_node(0), step), std::nullopt) << listed;
    }
}

TEST(RelationalPlan, ASourceCountsAnUnreadTableItselfWhereItCan) {
    // The source's count is taken as given (here a made-up 99); where the source declines, the
    // rows of a filtered read are counted; a listed table is counted from its rows.
    for (bool counts : {true, false}) {
        Mixed mixed;
        auto asked = std::make_shared<int>(0);
        RelationalModel model = lazy_model(mixed.backend, {TableSpec{0, "t", {"id", "v"}, {}}})
                                    .with_filtered_counter([asked, counts](std::size_t, const TableSpec&,
                                                                           const RowFilter& filter) -> std::optional<std::uint64_t> {
                                        ++*asked;
                                        EXPECT_EQ(filter.column, 1u);
                                        if (!counts) return std::nullopt;
                                        return 99;
                                    });
        const Value n = I(42);
        StepRequest step;
        step.tests = {StepValueTest{0, "v", &n}};
        EXPECT_EQ(model.push_down(table_node(0), step), counts ? 99u : 5u) << counts;
        EXPECT_EQ(mixed.backend->filtered_reads, counts ? 0 : 1) << counts;
        model.children(table_node(0));
        EXPECT_EQ(model.push_down(table_node(0), step), 5u) << counts;
        EXPECT_EQ(*asked, 1) << counts;
    }
}

// A snapshot whose moment is a version the test moves, counting how often it is opened and closed.
// A health it is told (usable until then).
class VersionSnapshot final : public QuerySnapshot {
public:
    explicit VersionSnapshot(std::shared_ptr<int> version) : version_(std::move(version)) {}
    int opened = 0;
    int closed = 0;
    Health next;

private:
    std::expected<std::string, std::string> open() override {
        ++opened;
        return std::to_string(*version_);
    }
    Health health() override { return std::exchange(next, Health{}); }
    void close() override { ++closed; }
    std::shared_ptr<int> version_;
};

TEST(RelationalSnapshot, EveryReadOfARunIsMadeInOneSnapshotClosedWhenTheRunEnds) {
    // A count the source gives and a whole read of one run share the run's one snapshot; a read
    // outside any run opens one of its own and closes it.
    Mixed mixed;
    auto version = std::make_shared<int>(1);
    auto snapshot = std::make_shared<VersionSnapshot>(version);
    RelationalModel model = lazy_model(mixed.backend, {TableSpec{0, "t", {"id", "v"}, {}}})
                                .with_filtered_counter([](std::size_t, const TableSpec&, const RowFilter&) {
                                    return std::optional<std::uint64_t>(5);
                                })
                                .with_snapshot(snapshot);
    const Value n = I(42);
    StepRequest step;
    step.tests = {StepValueTest{0, "v", &n}};
    push_run_frame();
    push_run_frame();  // a query nested in the run reads in the same snapshot
    EXPECT_EQ(model.push_down(table_node(0), step), 5u);
    pop_run_frame();
    EXPECT_EQ(model.children(table_node(0)).size(), 11u);
    EXPECT_EQ(snapshot->opened, 1);
    EXPECT_EQ(snapshot->closed, 0);
    pop_run_frame();
    EXPECT_EQ(snapshot->closed, 1);
    EXPECT_EQ(take_run_error(), std::nullopt);
    EXPECT_EQ(model.children_named(table_node(0), "3").size(), 1u);
    model.push_down(table_node(0), step);
    EXPECT_EQ(snapshot->opened, snapshot->closed);
}

TEST(RelationalSnapshot, ASnapshotBelongsToTheCallThatOpenedIt) {
    // A call made inside another (a signal handler's) on another document opens a snapshot of its
    // own, closed when it ends; on the same document it is refused by name, and the outer call's
    // snapshot stays open until the outer call ends.
    auto backend = std::make_shared<Backend>();
    backend->tables = {{row(1, {I(1), T("a")}), row(2, {I(2), T("b")})}};
    auto outer_snapshot = std::make_shared<VersionSnapshot>(std::make_shared<int>(1));
    auto inner_snapshot = std::make_shared<VersionSnapshot>(std::make_shared<int>(1));
    RelationalModel outer = lazy_model(backend, {TableSpec{0, "t", {"id", "v"}, {}}}).with_snapshot(outer_snapshot);
    RelationalModel inner = lazy_model(backend, {TableSpec{0, "t", {"id", "v"}, {}}}).with_snapshot(inner_snapshot);
    {
        const CallScope call;
        push_run_frame();
        EXPECT_EQ(outer.children(table_node(0)).size(), 2u);
        {
            const CallScope nested;
            push_run_frame();
            EXPECT_EQ(inner.children(table_node(0)).size(), 2u);
            EXPECT_EQ(outer.children(table_node(0)).size(), 2u);
            pop_run_frame();
            EXPECT_EQ(take_run_error(), "the database is being read for another query; ask again once it has been");
        }
        EXPECT_EQ(inner_snapshot->opened, 1);
        EXPECT_EQ(inner_snapshot->closed, 1);
        EXPECT_EQ(outer_snapshot->closed, 0);
        pop_run_frame();
        // The outer query fails with it: the nested one ran in the middle of what it was building.
        EXPECT_EQ(take_run_error(), "the database is being read for another query; ask again once it has been");
        // Outside the runs, still within the call: the call's snapshot.
        EXPECT_EQ(outer.children_named(table_node(0), "2").size(), 1u);
        EXPECT_EQ(outer_snapshot->opened, 1);
        EXPECT_EQ(outer_snapshot->closed, 0);
    }
    EXPECT_EQ(outer_snapshot->closed, 1);
}

TEST(RelationalTables, ATableWhoseColumnsChangedIsATableOfItsOwn) {
    // The source drops a column: the next query finds the table as it is now, read afresh, and
    // the nodes handed out before keep what they read; a table gone is listed no more.
    auto backend = std::make_shared<Backend>();
    backend->tables = {{row(1, {I(1), T("a"), T("x")})}, {row(1, {I(5)})}};
    auto version = std::make_shared<int>(1);
    auto snapshot = std::make_shared<VersionSnapshot>(version);
    auto specs = std::make_shared<std::optional<std::vector<TableSpec>>>();
    // The versions of the tables the model said it holds, one for each time it asked.
    auto known = std::make_shared<std::vector<std::string>>();
    RelationalModel model =
        lazy_model(backend, {TableSpec{0, "t", {"id", "v", "w"}, {}}, TableSpec{0, "u", {"id"}, {}}})
            .with_snapshot(snapshot)
            .with_table_refresher(
                [specs, version, known](const std::string& held) -> std::optional<SourceTables> {
                    known->push_back(held);
                    return SourceTables{std::to_string(*version), std::exchange(*specs, std::nullopt)};
                },
                "1");
    push_run_frame();
    const std::vector<NodeId> before = model.children(table_node(*model.table_named("t")));
    ASSERT_EQ(before.size(), 1u);
    pop_run_frame();
    *version = 2;
    *specs = std::vector<TableSpec>{TableSpec{0, "t", {"id", "w"}, {}}};
    backend->tables.push_back({row(1, {I(1), T("y")})});
    push_run_frame();
    EXPECT_EQ(model.children(0).size(), 1u);
    const std::optional<std::size_t> t = model.table_named("t");
    ASSERT_EQ(t, 2u);
    EXPECT_EQ(model.table_named("u"), std::nullopt);
    const std::vector<NodeId> after = model.children(table_node(*t));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(value_display(model.property(after[0], "w").value_or(Value())), "y");
    EXPECT_FALSE(model.property(after[0], "v").has_value());
    EXPECT_EQ(value_display(model.property(before[0], "v").value_or(Value())), "a");
    // One snapshot for each query, the catalogue asked again within it.
    EXPECT_EQ(snapshot->opened, 2);
    pop_run_frame();
    EXPECT_EQ(take_run_error(), std::nullopt);
    EXPECT_EQ(snapshot->closed, 2);
    EXPECT_EQ(*known, (std::vector<std::string>{"1", "1"}));
    push_run_frame();
    *version = 3;
    EXPECT_EQ(model.table_named("t"), 2u);
    pop_run_frame();
    EXPECT_EQ(*known, (std::vector<std::string>{"1", "1", "2"}));
}

TEST(RelationalSnapshot, AReadThatBrokeTheSnapshotEndsTheRunsReadsUnsent) {
    // The connection lost under the first read: the run's later reads (the whole table as a
    // fallback) fail with its message, the source not asked; the next run opens a snapshot again.
    // A statement the server refused for what it asked ends the snapshot alone: another opens.
    for (auto state : {QuerySnapshot::Health::State::Broken, QuerySnapshot::Health::State::Ended}) {
        auto backend = std::make_shared<Backend>();
        backend->tables = {{row(1, {I(1), T("a")}), row(2, {I(2), T("b")})}};
        auto snapshot = std::make_shared<VersionSnapshot>(std::make_shared<int>(1));
        RelationalModel model = lazy_model(backend, {TableSpec{0, "t", {"id", "v"}, {}}}).with_snapshot(snapshot);
        push_run_frame();
        EXPECT_EQ(model.children_named(table_node(0), "1").size(), 1u);
        snapshot->next = {state, "the connection to the server was lost"};
        const std::size_t listed = model.children(table_node(0)).size();
        pop_run_frame();
        const std::optional<std::string> failure = take_run_error();
        if (state == QuerySnapshot::Health::State::Broken) {
            EXPECT_EQ(listed, 0u);
            EXPECT_EQ(backend->whole_reads, 0);
            EXPECT_EQ(failure, "loading table 't': the connection to the server was lost");
        } else {
            EXPECT_EQ(listed, 2u);
            EXPECT_EQ(snapshot->opened, 2);
            EXPECT_EQ(failure, std::nullopt);
        }
        push_run_frame();
        EXPECT_EQ(model.children(table_node(0)).size(), 2u);
        pop_run_frame();
        EXPECT_EQ(take_run_error(), std::nullopt);
        EXPECT_EQ(snapshot->opened, snapshot->closed);
    }
}

TEST(RelationalSnapshot, ALaterRunAnswersTheTableAsItIsThenUnlessItsSnapshotMoved) {
    // Row 2 is held from a first run; another program changes its v and adds row 4. A later run
    // answers the table as it is then, whether it lists the table first or takes row 2 first. A
    // run whose snapshot ended after it took row 2 (another opened at a later moment) would
    // answer two moments, and fails saying what changed.
    for (auto [row_first, moved_in_run] : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
        auto backend = std::make_shared<Backend>();
        backend->tables = {{row(1, {I(1), T("a")}), row(2, {I(2), T("b")}), row(3, {I(3), T("c")})}};
        auto version = std::make_shared<int>(1);
        auto snapshot = std::make_shared<VersionSnapshot>(version);
        RelationalModel model = lazy_model(backend, {TableSpec{0, "t", {"id", "v"}, {}}}).with_snapshot(snapshot);
        push_run_frame();
        const std::vector<NodeId> two = model.children_named(table_node(0), "2");
        ASSERT_EQ(two.size(), 1u);
        pop_run_frame();
        EXPECT_EQ(take_run_error(), std::nullopt);
        auto change = [&] {
            backend->tables[0][1] = row(2, {I(2), T("B")});
            backend->tables[0].push_back(row(4, {I(4), T("d")}));
            ++*version;
        };
        if (!moved_in_run) change();
        push_run_frame();
        auto text = [&](NodeId r) { return value_display(*model.property(r, "v")); };
        if (row_first) {
            EXPECT_EQ(text(model.children_named(table_node(0), "2").at(0)), moved_in_run ? "b" : "B");
        }
        if (moved_in_run) {
            change();
            snapshot->next = {QuerySnapshot::Health::State::Ended, {}};
        }
        const std::vector<NodeId> listed = model.children(table_node(0));
        std::vector<std::string> cells;
        for (NodeId r : listed) cells.push_back(text(r));
        pop_run_frame();
        if (moved_in_run) {
            EXPECT_TRUE(listed.empty());
            EXPECT_EQ(take_run_error(), "row 2 was updated since this document read it; open the source again");
            continue;
        }
        EXPECT_EQ(take_run_error(), std::nullopt);
        EXPECT_EQ(cells, (std::vector<std::string>{"a", "B", "c", "d"}));
        // The row handed out before keeps its cells; the name finds the row as listed.
        EXPECT_EQ(text(two[0]), "b");
        EXPECT_EQ(text(model.children_named(table_node(0), "2").at(0)), "B");
    }
}

TEST(RelationalPlan, ACountThroughAReferenceJudgesOnlyTheRowsReferredTo) {
    // User 99's name is of a kind the plain rule cannot judge; until an order refers to it, the
    // count stands. Orders reach users by name (customer) and by the id column (agent).
    for (bool by_column : {false, true}) {
        Shop shop;
        shop.backend->tables[0].push_back(row(3, {I(99), Value::make_instant(Instant{})}));
        TableSpec users{0, "users", {"id", "name"}, {}};
        TableSpec orders{0, "orders", {"id", "customer", "agent"}, {{"users", 1, ""}, {"users", 2, "id"}}};
        RelationalModel model = lazy_model(shop.backend, {users, orders});
        const Value bob = T("bob");
        StepRequest step;
        step.tests = {StepValueTest{0, by_column ? "agent" : "customer", &bob, 0, "name"}};
        EXPECT_EQ(model.push_down(table_node(1), step), by_column ? 1u : 2u) << by_column;
        EXPECT_EQ(shop.backend->whole_reads, 1) << by_column;
        shop.backend->tables[1].push_back(row(4, {I(4), I(99), I(99)}));
        RelationalModel again = lazy_model(shop.backend, {users, orders});
        EXPECT_EQ(again.push_down(table_node(1), step), std::nullopt) << by_column;
    }
}

TEST(RelationalPlan, AFilteredReadTheModelCannotTrustFallsBackToTheWholeTable) {
    // A row read by key earlier under the same name but another rowid: the table changed, or
    // names repeat; the rows are then judged from a whole read.
    Mixed mixed;
    mixed.model.children_named(table_node(0), "5");
    mixed.backend->tables[0][4].rowid = 99;
    const Value n = I(42);
    StepRequest step;
    step.tests = {StepValueTest{0, "v", &n}};
    std::optional<StepCandidates> answer = mixed.model.children_for_step(table_node(0), step);
    ASSERT_TRUE(answer);
    EXPECT_EQ(mixed.names(*answer), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(mixed.backend->filtered_reads, 1);
    EXPECT_EQ(mixed.backend->whole_reads, 1);
}

TEST(RelationalPlan, RowsStoredInPartByAFilteredReadNotTrustedGiveTheirOtherCellsLater) {
    // Row 5 read by key first, then met by a filtered read of the key and v alone under another
    // rowid: the rows that read stored before it lack w, which is read when asked.
    auto backend = std::make_shared<Backend>();
    const char* const ws[] = {"a", "b", "c", "d", "e"};
    backend->tables = {{}};
    for (std::int64_t i = 1; i <= 5; ++i) backend->tables[0].push_back(row(i, {I(i), I(42), T(ws[i - 1])}));
    RelationalModel model = lazy_model(backend, {TableSpec{0, "t", {"id", "v", "w"}, {}}});
    model.children_named(table_node(0), "5");
    backend->tables[0][4].rowid = 99;
    const Value n = I(42);
    StepRequest step;
    step.tests = {StepValueTest{0, "v", &n}};
    step.reads = std::vector<std::string>{};
    std::optional<StepCandidates> answer = model.children_for_step(table_node(0), step);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->candidates.size(), 5U);
    EXPECT_EQ(backend->filtered_reads, 1);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(model.name(answer->candidates[i].first), std::to_string(i + 1));
        const std::optional<Value> w = model.property(answer->candidates[i].first, "w");
        EXPECT_EQ(w ? value_display(*w) : "(none)", ws[i]) << i;
    }
}

TEST(RelationalModel, NumberAfterAMarker) {
    struct Case {
        const char* text;
        const char* marker;
        std::optional<std::uint64_t> number;
    };
    for (const Case& k : {Case{"rows=120 width=8", "rows=", 120}, Case{"rows=120 width=8", "width=", 8},
                          Case{"rows=120", "cost=", std::nullopt}, Case{"rows=x", "rows=", std::nullopt},
                          Case{"rows=123456789012345678901", "rows=", std::nullopt}})
        EXPECT_EQ(number_after(k.text, k.marker), k.number) << k.text << " " << k.marker;
}

TEST(RefsConfig, NamedColumnsReferToTheirContainerByRowName) {
    std::expected<RefsConfig, std::string> config = parse_refs_config(R"({"refs": {"owner": "users", "x": "y"}})");
    ASSERT_TRUE(config);
    std::vector<TableSpec> specs{TableSpec{0, "pets", {"id", "owner"}, {{"kinds", 0, "id"}}}};
    add_configured_refs(specs, *config);
    ASSERT_EQ(specs[0].references.size(), 2u);
    EXPECT_EQ(specs[0].references[1].target, "users");
    EXPECT_EQ(specs[0].references[1].column, 1u);
    EXPECT_EQ(specs[0].references[1].target_column, "");
    EXPECT_FALSE(parse_refs_config(R"({"refs": {"owner": 3}})"));
    EXPECT_FALSE(parse_refs_config(R"([1])"));
    EXPECT_NE(parse_refs_config("{\"refs\": ").error().find("parse error"), std::string::npos);
}

}  // namespace
}  // namespace tolvo
