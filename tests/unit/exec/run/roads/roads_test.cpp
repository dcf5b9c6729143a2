// Every fast road of the driver against the general one. Over documents of several kinds (JSON,
// CSV, SQLite tables of each kind of key, an in-memory tree that counts for itself) and a table of
// query shapes — each road's own and the near misses around them — a query's answer, and the
// capsae the driver leaves (topic, node, provenance, the ordinal current at the end), equal those
// of the same query forced onto the general road: on a document of its own, and in one sequence
// of queries over one document, where what an earlier query read stays read. Over SQLite, another
// connection changes a table between two queries, and each road answers as a whole read of the
// table before or after the change, or fails naming it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/adapter/step_offer.h"
#include "core/syntax/parse/parser.h"
#include "core/value/text.h"
#include "exec/run/counting.h"
#include "exec/run/driver.h"
#include "exec/run/frame.h"
#include "exec/run/provenance.h"
#include "exec/run/query_plan.h"
#include "exec/run/query_run.h"
#include "core/adapter/holding.h"
#include "exec/stages/dispatch.h"
#include "formats/csv/adapter.h"
#include "formats/json/adapter.h"
#include "open/dispatch.h"
#include "support/nav_support.h"

namespace tolvo::roads_test {
namespace {

// Row i of the table t: a key, a number, a name missing in every fifth row and a reference into u.
struct Row {
    int id, qty, ref;
    std::optional<std::string> name;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    for (int i = 1; i <= 12; ++i)
        out.push_back({i, (i * 37) % 100, 1 + i % 3, i % 5 == 0 ? std::nullopt : std::optional("n" + std::to_string(i))});
    return out;
}

// The folder of the files the tests make, removed when the program ends.
std::filesystem::path scratch() {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("tolvo_roads_" + std::to_string(::getpid()));
        Folder() {
            std::filesystem::remove_all(path);
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

std::string write_file(const std::string& name, const std::string& text) {
    const std::filesystem::path path = scratch() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::string json_text() {
    std::string t;
    for (const Row& r : rows()) {
        if (!t.empty()) t += ", ";
        t += "{\"id\": " + std::to_string(r.id) + ", \"qty\": " + std::to_string(r.qty) +
             ", \"name\": " + (r.name ? "\"" + *r.name + "\"" : "null") + ", \"ref\": " + std::to_string(r.ref) + "}";
    }
    return "{\"t\": [" + t + "], \"u\": [{\"id\": 1, \"label\": \"L1\"}, {\"id\": 2, \"label\": \"L2\"}, " +
           "{\"id\": 3, \"label\": \"L3\"}], \"deep\": {\"x\": {\"qty\": 1, \"x\": {\"qty\": 2}}, \"qty\": 3}}";
}

std::string csv_text() {
    std::string out = "id,qty,name,ref\n";
    for (const Row& r : rows())
        out += std::to_string(r.id) + "," + std::to_string(r.qty) + "," + r.name.value_or("") + "," +
               std::to_string(r.ref) + "\n";
    return out;
}

// The rows with some cells of qty empty or text that reads as no number, as a spreadsheet writes them.
std::string odd_csv_text() {
    std::string out = "id,qty,name,ref\n";
    for (const Row& r : rows()) {
        const std::string qty = r.id % 7 == 3 ? "" : r.id % 11 == 5 ? "n/a" : std::to_string(r.qty);
        out += std::to_string(r.id) + "," + qty + "," + r.name.value_or("") + "," + std::to_string(r.ref) + "\n";
    }
    return out;
}

void sqlite_exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

// The tables t (integer key), k (no key) and s (text key), each holding the rows, and u.
std::string sqlite_file(const std::string& name) {
    const std::string path = (scratch() / name).string();
    std::filesystem::remove(path);
    std::string values;
    for (const Row& r : rows()) {
        if (!values.empty()) values += ", ";
        values += "(" + std::to_string(r.id) + ", " + std::to_string(r.qty) + ", " +
                  (r.name ? "'" + *r.name + "'" : "NULL") + ", " + std::to_string(r.ref) + ")";
    }
    std::string sql = "CREATE TABLE u (id INTEGER PRIMARY KEY, label TEXT);"
                      "INSERT INTO u VALUES (1, 'L1'), (2, 'L2'), (3, 'L3');";
    for (const char* table : {"t", "k", "s"}) {
        const std::string key = table == std::string("t")   ? "id INTEGER PRIMARY KEY"
                                : table == std::string("k") ? "id INTEGER"
                                                            : "id TEXT PRIMARY KEY";
        sql += std::string("CREATE TABLE ") + table + " (" + key + ", qty INTEGER, name TEXT, ref INTEGER REFERENCES u (id));" +
               "INSERT INTO " + table + " VALUES " + values + ";";
    }
    sqlite_exec(path, sql);
    return path;
}

// An opened document; nodes are written by its locator, so that two documents of one file compare.
// A JSON document that counts and aggregates a step itself, as a source that holds its rows
// would: the children (or descendants) of the node that the request names and whose properties
// pass its test, their count, or the language's own sum, least or greatest of their property.
class CountingJson final : public ForwardingAdapter {
public:
    explicit CountingJson(const Adapter* json) : ForwardingAdapter(json) {}

    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const override {
        const std::optional<std::vector<NodeId>> found = kept(node, request);
        if (!found) return std::nullopt;
        return found->size();
    }
    std::optional<Value> aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                        std::string_view aggregate) const override {
        const std::optional<std::vector<NodeId>> found = kept(node, request);
        if (!found) return std::nullopt;
        ValueList cells;
        for (NodeId n : *found) cells.push_back(this->property(n, property).value_or(Value::null()));
        const std::expected<Query, TolvoError> closing = parse_query_text("^ @| " + std::string(aggregate));
        if (!closing || closing->stages.size() != 1) return std::nullopt;
        ValueList answer = close_topics(closing->stages.front(), std::move(cells), *this);
        if (answer.size() != 1) return std::nullopt;
        return answer.front();
    }

private:
    std::optional<std::vector<NodeId>> kept(NodeId node, const StepRequest& request) const {
        std::vector<NodeId> found;
        std::vector<NodeId> frontier = children(node);
        while (!frontier.empty()) {
            std::vector<NodeId> next;
            for (NodeId n : frontier) {
                bool pass = !request.name || name(n) == *request.name;
                for (const StepValueTest& test : request.tests) {
                    const std::optional<Value> value = property(n, test.property);
                    if (!test.through.empty()) return std::nullopt;
                    const std::optional<bool> holds = value ? offered_test_holds(test, *value) : std::optional(false);
                    if (!holds) return std::nullopt;
                    pass = pass && *holds;
                }
                if (pass) found.push_back(n);
                if (request.descendants)
                    for (NodeId c : children(n)) next.push_back(c);
            }
            frontier = std::move(next);
        }
        return found;
    }
};

// A source seen through, telling how often it was asked to count, aggregate or read the nodes of
// a step itself, and how often it did.
class Tally final : public ForwardingAdapter {
public:
    explicit Tally(const Adapter* inner) : ForwardingAdapter(inner), inner_(inner) {}
    mutable int asked = 0, given = 0;

    std::optional<std::uint64_t> push_down(NodeId node, const StepRequest& request) const override {
        return seen(inner_->push_down(node, request));
    }
    std::optional<Value> aggregate_down(NodeId node, const StepRequest& request, std::string_view property,
                                        std::string_view aggregate) const override {
        return seen(inner_->aggregate_down(node, request, property, aggregate));
    }
    std::optional<StepCount> count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const override {
        return seen(inner_->count_for_step(node, request, keep));
    }
    StreamedRows stream_properties(NodeId node, const StepRequest& request, std::span<const std::string_view> names,
                                   std::span<Value* const> places, const RowReceiver& row) const override {
        const StreamedRows done = inner_->stream_properties(node, request, names, places, row);
        seen(done == StreamedRows::Declined ? std::nullopt : std::optional(done));
        return done;
    }

private:
    template <class T>
    std::optional<T> seen(std::optional<T> answer) const {
        ++asked;
        if (answer) ++given;
        return answer;
    }
    const Adapter* inner_;
};

// The road a query of its own at the top level is planned onto, run by itself with no general
// road behind it: whether it answered, and how often the source was asked to count or aggregate
// for it, and did.
struct RoadRun {
    bool answered = false;
    int asked = 0, given = 0;
};

RoadRun run_road(const Adapter& adapter, const Query& query, std::optional<NodeId> from = std::nullopt) {
    const Tally tally(&adapter);
    const NodeId start = from.value_or(tally.root());
    const QueryPlan plan = plan_query(query, PlanPlace{true, true, true});
    push_run_frame();
    QueryState state;
    if (plan.reads) state.last_step_reads = &*plan.reads;
    RoadRun out;
    // Values are handed over one by one, as a host that takes them so asks: records may then be
    // read by the source as it steps.
    const ValueSink sink = [](const Value&) {};
    switch (plan.road) {
    case Road::Values:
    case Road::ClosedValues:
        out.answered = values_by_shortcut(plan, tally, start, state, &sink).has_value();
        break;
    case Road::Nodes:
        out.answered = nodes_by_shortcut(plan, tally, start, state).has_value();
        break;
    case Road::Count:
    case Road::Aggregate:
    case Road::List:
    case Road::GroupCount:
        out.answered = run_by_road(plan, query, tally, start, state, nullptr).has_value();
        break;
    case Road::General:
        break;
    }
    pop_run_frame();
    take_run_error();
    out.asked = tally.asked;
    out.given = tally.given;
    return out;
}

// Opened as a file is, or read from its text into an adapter of its own: a CSV table (which
// counts the rows a step keeps itself), a JSON document that counts and aggregates.
struct Document {
    std::optional<OpenedSource> source;
    std::unique_ptr<std::string> text;
    std::vector<std::unique_ptr<Adapter>> held;  // the last one answers
    std::function<std::string(NodeId)> locate;
    const Adapter& adapter() const { return source ? static_cast<const Adapter&>(source->adapter) : *held.back(); }
    std::string node(NodeId id) const { return source ? source->locator(id) : locate(id); }
};

std::unique_ptr<Document> open_document(const std::string& path) {
    std::expected<OpenedSource, OpenError> opened = open_source(path, OpenOptions{});
    if (!opened) {
        ADD_FAILURE() << path << " does not open";
        return nullptr;
    }
    auto doc = std::make_unique<Document>();
    doc->source.emplace(std::move(*opened));
    return doc;
}

std::unique_ptr<Document> read_document(const std::string& path) {
    auto doc = std::make_unique<Document>();
    std::ifstream in(path, std::ios::binary);
    doc->text = std::make_unique<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return doc;
}

std::unique_ptr<Document> csv_document(const std::string& path) {
    std::unique_ptr<Document> doc = read_document(path);
    std::expected<CsvAdapter, CsvError> table = parse_csv_tolerant(*doc->text, ',');
    if (!table) {
        ADD_FAILURE() << path << " does not read as CSV";
        return nullptr;
    }
    auto csv = std::make_unique<CsvAdapter>(std::move(*table));
    doc->locate = [at = csv.get()](NodeId node) { return at->locator(node); };
    doc->held.push_back(std::move(csv));
    return doc;
}

std::unique_ptr<Document> counting_json_document(const std::string& path) {
    std::unique_ptr<Document> doc = read_document(path);
    std::expected<JsonAdapter, json::JsonError> parsed = parse_json(*doc->text);
    if (!parsed) {
        ADD_FAILURE() << path << " does not read as JSON";
        return nullptr;
    }
    auto json = std::make_unique<JsonAdapter>(std::move(*parsed));
    doc->locate = [at = json.get()](NodeId node) { return at->locator(node); };
    const Adapter* inner = json.get();
    doc->held.push_back(std::move(json));
    doc->held.push_back(std::make_unique<CountingJson>(inner));
    return doc;
}

template <class NodeText>
void write_provenance(const NodeText& node, const Provenance& provenance, std::string& out) {
    out += " from";
    for (const ProvenanceEntry& entry : provenance.entries) out += " " + node(entry.node) + "@" + std::to_string(entry.ordinal);
    out += " +" + std::to_string(provenance.elided);
    for (const ProvenancePart& part : provenance_parts(provenance)) {
        out += " {" + part.name + ":";
        write_provenance(node, part.provenance, out);
        out += "}";
    }
}

// The answer as the run's entry gives it: each value or node on a line, or the failure. With
// `sunk`, the values the run hands over one by one go first, as a caller reading them would.
std::string answer(const Document& doc, const std::string& text, bool sunk = false) {
    RunOptions options;
    const std::shared_ptr<Adapter> borrowed(std::shared_ptr<void>(), const_cast<Adapter*>(&doc.adapter()));
    std::expected<PreparedQuery, TolvoError> prepared = prepare_query(text, {}, borrowed, options, nullptr);
    if (!prepared) return "does not parse: " + prepared.error().display();
    std::string out;
    const ValueSink sink = [&out](const Value& value) { out += value_to_string(value) + "\n"; };
    std::expected<RunOutcome, TolvoError> outcome = execute_prepared(*prepared, doc.adapter(), options, sunk ? &sink : nullptr);
    if (!outcome) return out + "fails: " + outcome.error().display();
    if (const auto* nodes = std::get_if<std::vector<NodeId>>(&outcome->items))
        for (NodeId node : *nodes) out += "node " + doc.node(node) + "\n";
    if (const auto* values = std::get_if<ValueList>(&outcome->items))
        for (const Value& value : *values) out += value_to_string(value) + "\n";
    for (const std::string& note : outcome->notes) out += "note " + note + "\n";
    return out;
}

// The ordinal the run starts with, so that a stage's ordinal and the navigation's differ.
constexpr std::uint64_t kEarlierStages = 4;

// The capsae the driver leaves: topic, node and provenance of each, whether they are values, the
// ordinal current at the end and the failure; and the same without the node and provenance of a
// lone capsa, for a count the source gives by itself, which stands at the root and names no node.
struct Capsae {
    std::string whole, number;
    bool unnamed = false;  // one capsa, at the root, naming no node
};

template <class NodeText>
Capsae driven_capsae(const Adapter& adapter, const Query& query, const NodeText& node,
                     std::optional<NodeId> start = std::nullopt) {
    push_run_frame();
    set_current_ord(kEarlierStages, 0);
    const QueryRunOutcome outcome = drive_query(query, adapter, start.value_or(adapter.root()));
    Capsae out;
    for (const Capsa& capsa : outcome.capsae) {
        const std::string topic = capsa.topic ? value_to_string(*capsa.topic) : "<none>";
        out.whole += topic + " at " + node(capsa.node);
        out.number += topic + "\n";
        write_provenance(node, capsa.provenance, out.whole);
        out.whole += "\n";
    }
    const std::string ending =
        std::string(outcome.yields_values ? "values" : "nodes") + ", ord " + std::to_string(current_ord());
    pop_run_frame();
    const std::optional<std::string> error = take_run_error();
    for (std::string* text : {&out.whole, &out.number}) *text += ending + (error ? ", fails: " + *error : "");
    out.unnamed = outcome.capsae.size() == 1 && outcome.capsae.front().node == adapter.root() &&
                  outcome.capsae.front().provenance.entries.empty();
    return out;
}

Capsae capsae(const Document& doc, const std::string& text) {
    std::expected<Query, TolvoError> query = parse_query_text(text);
    if (!query) return {"does not parse", "", false};
    return driven_capsae(doc.adapter(), *query, [&doc](NodeId node) { return doc.node(node); });
}

// What a query gives on one road: its answer (also handed over value by value) and its capsae.
struct Outcome {
    std::string answer, sunk;
    Capsae capsae;
};

Outcome outcome(const Document& doc, const std::string& text) {
    return Outcome{answer(doc, text), answer(doc, text, true), capsae(doc, text)};
}

Outcome general_outcome(const Document& doc, const std::string& text) {
    const GeneralRoadOnly general;
    return outcome(doc, text);
}

// A count or aggregate the source gives by itself stands at the root with no nodes named; the
// general road's names the nodes counted. Only for such a row (`given`: a count or aggregate on
// a source that answers them) are only the number, ordinal and failure compared.
void expect_same_capsae(const Capsae& fast, const Capsae& general, bool given, const std::string& where) {
    if (given && fast.unnamed) EXPECT_EQ(fast.number, general.number) << where;
    else EXPECT_EQ(fast.whole, general.whole) << where << ", the driver's capsae";
}

void expect_same(const Outcome& fast, const Outcome& general, bool given, const std::string& where) {
    EXPECT_EQ(fast.answer, general.answer) << where;
    // Values handed over one by one may come before a failure, which then replaces the answer.
    if (general.answer.starts_with("fails: ")) EXPECT_TRUE(fast.sunk.ends_with(general.answer)) << where << ": " << fast.sunk;
    else EXPECT_EQ(fast.sunk, general.answer) << where << ", handed over value by value";
    expect_same_capsae(fast.capsae, general.capsae, given, where);
}

// A query shape over the rows ({r}: the path to them; {u}: to the rows of u, where the document
// has them) and the road a query of its own at the top level takes for it.
struct Shape {
    const char* text;
    Road road;
};

const Shape kShapes[] = {
    // A path alone, with and without a projection.
    {"{r}", Road::Nodes},
    {"{r}[::qty > 40]", Road::Nodes},
    {"{r}[::qty > 40][::name]", Road::Nodes},
    {"{r}[true][::qty < 50]", Road::Nodes},
    {"{r}::qty", Road::List},
    {"{r}[::ref = 2]::name", Road::List},
    {"{r}::*", Road::List},
    {"{r}::nope", Road::List},
    {"{r}::ref-->::label", Road::General},
    {"//qty", Road::Nodes},
    {"//*[::qty > 40]", Road::Nodes},
    // Nested subtrees: a walk reaches the inner ones from each one above.
    {"//x//qty", Road::Nodes},
    {"//x//*::qty", Road::List},
    {"{r}[2]", Road::General},
    {"{r}[::qty > 40][1]", Road::General},
    {"{r} || {u}", Road::General},
    {"{r} || {u} @| count", Road::General},
    // Counts, pushed down, counted by the source or walked.
    {"{r} @| count", Road::Count},
    {"{r}[::qty > 40] @| count", Road::Count},
    {"{r}[::qty >= 74] @| count", Road::Count},
    {"{r}[::name = \"n2\"] @| count", Road::Count},
    {"{r}[::name != \"n2\"] @| count", Road::Count},
    {"{r}[::name] @| count", Road::Count},
    {"{r}[::qty > 40][::qty < 90] @| count", Road::Count},
    {"{r}[::ref-->::label = \"L2\"] @| count", Road::Count},
    {"{r}[::qty > ::ref] @| count", Road::Count},
    {"{r}::qty @| count", Road::Count},
    {"{r}::name @| count", Road::Count},
    {"{r}::* @| count", Road::Count},
    // A reference followed after the path: the general road.
    {"{r}::ref-->::label @| count", Road::General},
    {"//qty @| count", Road::Count},
    {"//* @| count", Road::Count},
    {"//x//qty @| count", Road::Count},
    {"{r}[2] @| count", Road::General},
    {"{r} @| count @| count", Road::General},
    {"{r}[::qty > 40] @| count | $_:::@origin", Road::General},
    {"{r} @| sort_by(::qty) @| count", Road::General},
    {"{r} | count", Road::General},
    // Sums, least and greatest the source may give itself, else closed over the values walked,
    // and the other closings left to the values.
    {"{r}::qty @| sum", Road::ClosedValues},
    {"{r}[::qty > 40]::qty @| max", Road::ClosedValues},
    {"{r}[::ref = 1]::qty @| min", Road::ClosedValues},
    {"{r}::name @| min", Road::ClosedValues},
    {"{r}::name @| max", Road::ClosedValues},
    {"{r}[::qty > 40][::ref = 1]::qty @| sum", Road::ClosedValues},
    {"{r}:: @| sum", Road::ClosedValues},
    {"{r}::* @| max", Road::ClosedValues},
    {"{r}[2]::qty @| sum", Road::General},
    {"{r}::qty @| sum | $_:::@origin", Road::General},
    {"{r}::qty @| mean", Road::ClosedValues},
    {"{r}::qty @| jsonl", Road::ClosedValues},
    {"{r}::name @| jsonl", Road::ClosedValues},
    {"{r}[::qty > 40]::name @| jsonl", Road::ClosedValues},
    {"{r}::nope @| jsonl", Road::ClosedValues},
    {"{r}::* @| jsonl", Road::ClosedValues},
    {"{r}::qty @| jsonl | $_:::@origin", Road::General},
    {"{r}::name @| json", Road::ClosedValues},
    {"{r}[::qty > 40]::qty @| unique", Road::General},
    {"{r}[::qty > 40]::qty @| csv", Road::ClosedValues},
    // An expression or record stage at each node, alone or closed over the records.
    {"{r} | ::qty", Road::Values},
    {"{r} | ::qty + ::ref", Road::Values},
    {"{r} | $ord", Road::Values},
    {"{r} | :::@origin", Road::Values},
    {"{r} | %(id = ::id; qty = ::qty)", Road::Values},
    {"{r}[::qty > 40] | %(id = ::id; name = ::name)", Road::Values},
    {"{r} | %%(id = ::id; name = ::name)", Road::Values},
    {"{r} | %(id = ::id; label = ::ref-->::label)", Road::Values},
    {"{r} | %(id = ::id; qty = ::qty) @| jsonl", Road::Values},
    {"{r} | %(id = ::id; name = ::name) @| json", Road::Values},
    {"{r} | %(id = ::id) @| count", Road::Values},
    // Records and values for JSON Lines a database reads as it steps, and the ones it leaves.
    {"{r} | %(q = ::qty; n = ::name; again = ::qty) @| jsonl", Road::Values},
    {"{r} | %(::name; ::ref) @| jsonl", Road::Values},
    {"{r} | %(n = ::name; z = ::nope) @| jsonl", Road::Values},
    {"{r}[::qty > 40] | %(id = ::id) @| jsonl", Road::Values},
    {"{r} | %(id = ::id; q = ::qty + 1) @| jsonl", Road::Values},
    {"{r} | %(id = ::id; o = :::@origin) @| jsonl", Road::Values},
    {"{r} | %(id = ::id) @| json", Road::Values},
    {"{r} | ::qty | ::ref", Road::General},
    {"{r} | ::qty @| jsonl", Road::General},
    {"{r}::qty | $_ + 1", Road::General},
    {"{r} | %(all = @*)", Road::General},
    // Queries nested in a record run in its scope, through the record stage's own evaluation.
    {"{r}[::qty > 60] | %(id = ::id; n = (^{r}[::qty > 40] @| count))", Road::Values},
    {"{r}[::qty > 60] | %(id = ::id; s = (^{r}::qty @| sum))", Road::Values},
    {"{r}[::qty > 60] | %(id = ::id; c = (^{r}[::ref = 1]::id))", Road::Values},
    {"{r}[::qty > 60] | %(id = ::id; g = (^{r} @| group(::ref) | count))", Road::Values},
    {"^ | %(n = {r}[::qty > 50]::id) | $_:::@origin", Road::General},
    {"{r}[::qty > 60] | %(n = (^{r}[::qty > 40] @| count); o = $ord)", Road::Values},
    {"{r}[::qty > 60] | %(n = (^{r}[::qty > 40] @| count)) | $_:::@origin", Road::General},
    {"{r}[::qty > 60] @| first(9) | %(n = (^{r}[::qty > 40] @| count)) | $_:::@origin", Road::General},
    {"{r}[::qty > 60] | %(s = (^{r}::qty @| max)) | $_:::@origin", Road::General},
    // Counts of the row's own children, from the row the record is made at.
    {"{r}[::qty > 60] | %(id = ::id; n = (/* @| count); d = (//* @| count))", Road::Values},
    {"{r}[::qty > 60] | %(n = (/* @| count)) | $_:::@origin", Road::General},
    // Groups counted from the nodes walked, and the stages after the count.
    {"{r} @| group(::ref) | count", Road::GroupCount},
    {"{r}[::qty > 40] @| group(::ref) | count | %(k = $.ref; n = $_)", Road::GroupCount},
    {"{r} @| group(::name) | count", Road::GroupCount},
    {"{r} @| group((::ref)) | count", Road::GroupCount},
    {"{r}::qty @| group(::ref) | count", Road::General},
    {"{r} @| group(::ref) @| count", Road::General},
    // Joined expressions take the general road throughout; a count nested after a join may
    // still be given by the source.
    {"{r}[::qty > 40] | $$1::id <=> {r}[::qty < 20]", Road::General},
    {"{r}[::qty > 60] <=> {u}[::id = _::ref] | %(id = ::id; n = (^{r}[::qty > 40] @| count))", Road::General},
};

std::string filled(std::string text, const std::string& rows_path, const std::string& u_path) {
    for (const auto& [mark, by] : {std::pair<std::string, std::string>{"{r}", rows_path}, {"{u}", u_path}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
            text.replace(at, mark.size(), by);
    return text;
}

struct Source {
    const char* name;
    std::function<std::string()> make;  // the file, made once
    const char* rows;
    const char* u;  // the rows of u, or empty where the document has none
    std::unique_ptr<Document> (*open)(const std::string&) = &open_document;
    // Whether the source counts the nodes of a step, and aggregates their property, by itself.
    bool counts = false, aggregates = false;
    // Whether it reads the properties of a step's nodes as it steps, for JSON Lines.
    bool streams = false;
};

class Roads : public ::testing::TestWithParam<Source> {};

TEST_P(Roads, EveryShapeAnswersAsTheGeneralRoad) {
    const Source& source = GetParam();
    const std::string path = source.make();
    struct Planned {
        std::string text;
        bool given;  // a count or aggregate the source may give by itself
    };
    std::vector<Planned> texts;
    for (const Shape& shape : kShapes) {
        const std::string text = filled(shape.text, source.rows, *source.u ? source.u : source.rows);
        std::expected<Query, TolvoError> query = parse_query_text(text);
        ASSERT_TRUE(query) << text;
        const QueryPlan plan = plan_query(*query, PlanPlace{true, true, true});
        EXPECT_EQ(plan.road, shape.road) << text;
        // The road answers by itself: a walk always, an aggregate where the source gives it; a
        // source that counts or aggregates is asked to (it may still decline, as a database does
        // for a table it holds the rows of).
        const std::unique_ptr<Document> doc = source.open(path);
        ASSERT_TRUE(doc);
        const RoadRun ran = run_road(doc->adapter(), *query);
        const bool source_counts = shape.road == Road::Count && plan.count_pushed && source.counts;
        const bool source_aggregates =
            (shape.road == Road::Aggregate || (shape.road == Road::ClosedValues && !plan.aggregate.empty())) &&
            source.aggregates;
        const bool answers = shape.road == Road::Aggregate ? ran.given > 0 : shape.road != Road::General;
        EXPECT_EQ(ran.answered, answers) << source.name << ": " << text << ", the road by itself";
        if (source_counts || source_aggregates) {
            EXPECT_GT(ran.asked, 0) << source.name << ": " << text << ", asked of the source";
        }
        // Records of the nodes' own properties, or one property, are read by a source that can.
        const bool plain_fields =
            shape.road == Road::Values ? record_stage_properties(*plan.stage, doc->adapter(), nullptr, nullptr).has_value()
            : shape.road == Road::ClosedValues ? plan.branch->projection->kind == ProjectionKind::Property
                                               : false;
        if (source.streams && plan.pushed && plain_fields) {
            EXPECT_GT(ran.asked, 0) << source.name << ": " << text << ", asked of the source";
        }
        texts.push_back({text, source_counts || source_aggregates});
    }
    // Each query on documents of its own, nothing read before it.
    for (const Planned& p : texts) {
        const std::unique_ptr<Document> fast = source.open(path);
        const std::unique_ptr<Document> general = source.open(path);
        ASSERT_TRUE(fast && general);
        expect_same(outcome(*fast, p.text), general_outcome(*general, p.text), p.given,
                    std::string(source.name) + ": " + p.text);
    }
    // All in one sequence, each road over a document of its own, what one query read kept for the next.
    const std::unique_ptr<Document> fast = source.open(path);
    const std::unique_ptr<Document> general = source.open(path);
    ASSERT_TRUE(fast && general);
    for (const Planned& p : texts)
        expect_same(outcome(*fast, p.text), general_outcome(*general, p.text), p.given,
                    std::string(source.name) + ", in sequence: " + p.text);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, Roads,
    ::testing::Values(Source{"json", [] { return write_file("rows.json", json_text()); }, "/t/*", "/u/*"},
                      Source{"csv", [] { return write_file("rows.csv", csv_text()); }, "/row", "", &open_document, true},
                      Source{"csv text", [] { return write_file("rows.csv", csv_text()); }, "/row", "", &csv_document,
                             true},
                      Source{"csv with odd cells", [] { return write_file("odd.csv", odd_csv_text()); }, "/row", "",
                             &open_document, true},
                      Source{"json that counts", [] { return write_file("rows.json", json_text()); }, "/t/*", "/u/*",
                             &counting_json_document, true, true},
                      Source{"sqlite integer key", [] { return sqlite_file("rows_t.db"); }, "/t/*", "/u/*",
                             &open_document, true, true, true},
                      Source{"sqlite no key", [] { return sqlite_file("rows_k.db"); }, "/k/*", "/u/*", &open_document,
                             true, true, true},
                      Source{"sqlite text key", [] { return sqlite_file("rows_s.db"); }, "/s/*", "/u/*", &open_document,
                             true, true, true}),
    [](const ::testing::TestParamInfo<Source>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// A library value in a cell, standing for a table or for nothing plain.
class HeldLibrary final : public LibraryObject {
public:
    explicit HeldLibrary(std::optional<Value> plain) : plain_(std::move(plain)) {}
    std::string describe() const override { return "a held library value"; }
    std::string display_text() const override { return "<held>"; }
    std::optional<Value> plain_value() const override { return plain_; }

private:
    std::optional<Value> plain_;
};

// The cells of one kind each: a table stands for its rows, so the ones that hold no row or a
// library value read as a table are the ones that make a closing's text differ from its values.
Value cell_of(char kind) {
    TableBody two{{{Value::make_int(1), Value::make_text("a")}, {Value::make_int(2), Value::null()}},
                  std::vector<std::string>{"k", "v"}};
    switch (kind) {
    case 'n': return Value::null();
    case 'i': return Value::make_int(7);
    case 's': return Value::make_text("line \"one\"\nline two");
    case 'l': return Value::make_list({Value::make_int(1), Value::make_list({Value::null()}), Value::make_text("x")});
    case 'r': return Value::make_record({{"a", Value::make_int(1)}, {"b", Value::make_list(ValueList{})}});
    case 't': return Value::make_table(std::move(two));
    case 'e': return Value::make_table(TableBody{{}, std::vector<std::string>{"k"}});
    case 'h': return Value::make_table(TableBody{{{Value::make_float(0.5)}}, std::nullopt});
    case 'L': return Value::make_library(std::make_shared<HeldLibrary>(Value::make_table(std::move(two))));
    case 'o': return Value::make_library(std::make_shared<HeldLibrary>(std::nullopt));
    // Numbers and the other kinds the statistics read, of which JSON has no form for some.
    case 'I': return Value::make_int(std::numeric_limits<std::int64_t>::max());
    case 'M': return Value::make_int(std::numeric_limits<std::int64_t>::min());
    case 'f': return Value::make_float(2.5);
    case 'z': return Value::make_float(-0.0);
    case 'N': return Value::make_float(std::numeric_limits<double>::quiet_NaN());
    case 'F': return Value::make_float(std::numeric_limits<double>::infinity());
    case 'x': return Value::make_text("12");
    case 'b': return Value::make_bool(true);
    case 'd': return Value::make_duration(Duration{90, 500});
    case 'q': return Value::make_quantity(Quantity{3.0, "m", QuantityWritten{3.0, "m"}});
    case 'k': return Value::make_quantity(Quantity{2000.0, "m", QuantityWritten{2.0, "km"}});
    case 'g': return Value::make_quantity(Quantity{1.0, "kg", QuantityWritten{1.0, "kg"}});
    }
    ADD_FAILURE() << "no cell of kind " << kind;
    return Value::null();
}

// A JSON document of rows whose `cell` property is the cell of the kind at the row's place.
class CellsJson final : public ForwardingAdapter {
public:
    CellsJson(const Adapter* json, std::string kinds) : ForwardingAdapter(json), kinds_(std::move(kinds)) {}
    std::optional<Value> property(NodeId node, std::string_view name) const override {
        if (name != "cell") return ForwardingAdapter::property(node, name);
        const std::optional<Value> id = ForwardingAdapter::property(node, "id");
        if (!id || !id->is_int() || id->as_int() < 0 || static_cast<std::size_t>(id->as_int()) >= kinds_.size())
            return std::nullopt;
        return cell_of(kinds_[static_cast<std::size_t>(id->as_int())]);
    }
    // Both roads read cells into a place of their own; the cell must come from here there too.
    bool property_into(NodeId node, std::string_view name, Value& place) const override {
        if (name != "cell") return ForwardingAdapter::property_into(node, name, place);
        std::optional<Value> cell = property(node, name);
        if (!cell) return false;
        place = std::move(*cell);
        return true;
    }
    // The document below counts its own properties, not these cells.
    std::optional<StepCount> count_for_step(NodeId, const StepRequest&, std::size_t) const override {
        return std::nullopt;
    }

private:
    std::string kinds_;
};

std::unique_ptr<Document> cells_document(const std::string& kinds) {
    auto doc = std::make_unique<Document>();
    std::string rows;
    for (std::size_t i = 0; i < kinds.size(); ++i) rows += (i ? ", {\"id\": " : "{\"id\": ") + std::to_string(i) + "}";
    doc->text = std::make_unique<std::string>("{\"t\": [" + rows + "]}");
    std::expected<JsonAdapter, json::JsonError> parsed = parse_json(*doc->text);
    if (!parsed) {
        ADD_FAILURE() << *doc->text << " does not read as JSON";
        return nullptr;
    }
    auto json = std::make_unique<JsonAdapter>(std::move(*parsed));
    doc->locate = [at = json.get()](NodeId node) { return at->locator(node); };
    const Adapter* inner = json.get();
    doc->held.push_back(std::move(json));
    doc->held.push_back(std::make_unique<CellsJson>(inner, kinds));
    return doc;
}

// Cells of every kind, and tables first, last, alone, between others and holding no row, closed
// as JSON lines (and by the other closings over the values) on both roads.
TEST(Roads, CellsOfEveryKindCloseAsOnTheGeneralRoad) {
    for (const char* kinds : {"nislr", "t", "e", "ee", "te", "et", "int", "tin", "nentn", "iL", "Li", "ioi", "o",
                              "hth", "sLe", "lrnt", ""}) {
        for (const char* text : {"/t/*::cell @| jsonl", "/t/*::cell @| json", "/t/*::cell @| count",
                                 "/t/*[::id > 0]::cell @| jsonl"}) {
            const std::unique_ptr<Document> fast = cells_document(kinds);
            const std::unique_ptr<Document> general = cells_document(kinds);
            ASSERT_TRUE(fast && general);
            expect_same(outcome(*fast, text), general_outcome(*general, text), false,
                        std::string("cells ") + kinds + ": " + text);
        }
    }
    // The cells are the ones made here: a number, then the two rows a table stands for.
    const std::unique_ptr<Document> doc = cells_document("it");
    ASSERT_TRUE(doc);
    EXPECT_EQ(outcome(*doc, "/t/*::cell @| jsonl").answer, "7\n{\"k\": 1, \"v\": \"a\"}\n{\"k\": 2, \"v\": null}\n");
}

// The statistics over the values walked answer as over the capsae of the general road, over cells
// of every kind: ints that overflow, floats, NaN and infinities, texts, nulls, durations,
// quantities of one unit and of two, tables; each alone, mixed and repeated, all and filtered.
TEST(Roads, StatisticsOverCellsOfEveryKindAnswerAsTheGeneralRoad) {
    const char* const statistics[] = {"sum", "min", "max", "mean", "product", "median", "std", "var",
                                      "percentile(50)", "count"};
    for (const char* kinds : {"", "n", "nn", "iii", "iI", "IM", "MM", "iII", "if", "fi", "zz", "zi", "iNi", "Ni",
                              "FF", "Fz", "iFN", "x", "xi", "ixs", "snx", "b", "bi", "dd", "di", "nd", "qq", "qk", "kq",
                              "qi", "qg", "nqn", "qd", "t", "it", "Li", "ol", "rl", "nislr", "IMIMf"}) {
        for (const char* statistic : statistics) {
            for (const char* path : {"/t/*::cell", "/t/*[::id > 0]::cell"}) {
                const std::string text = std::string(path) + " @| " + statistic;
                const std::unique_ptr<Document> fast = cells_document(kinds);
                const std::unique_ptr<Document> general = cells_document(kinds);
                ASSERT_TRUE(fast && general);
                expect_same(outcome(*fast, text), general_outcome(*general, text), false,
                            std::string("cells ") + kinds + ": " + text);
            }
        }
    }
}

// The statistics over JSON documents of numbers, texts, nulls and nested values, the values of a
// path of each shape the walk takes (children, descendants, one property, filters before the
// closing) and of one it leaves to the general road, answer alike on both roads.
TEST(Roads, StatisticsOverDocumentsAnswerAsTheGeneralRoad) {
    const char* const documents[] = {
        "[]",
        "[3, 1, 2, 3, 3, 0, -7, 2]",
        "[1, 2.5, -0.0, 3, 0.1, 0.2]",
        "[1e308, 1e308, -1e308]",
        "[9223372036854775807, 1]",
        "[-9223372036854775808, -1, 5]",
        "[4611686018427387904, 4611686018427387904, -3]",
        "[99999999999999999999, 1, -99999999999999999999]",
        "[3037000500, 3037000500, 2]",
        "[\"b\", \"a\", \"10\", \"9\", \"2.5\", \"x\", \"\"]",
        "[\"2024-01-02\", \"2023-12-31\", \"P1D\", \"3 m\", \"5 km\"]",
        "[null, null]",
        "[1, null, 2, null]",
        "[true, false, 1]",
        "[[1, 2], {\"a\": 3, \"v\": 4}, 4, [5, [6, \"7\"]], {\"v\": {\"v\": 2.5}}]",
        "[{\"v\": 1}, {\"v\": \"2\"}, {\"w\": 3}, {\"v\": null}, {\"v\": 2.5}, {\"v\": 1}]",
        "[{\"v\": 9223372036854775807}, {\"v\": 9223372036854775807}, {\"v\": -1}]",
        "{\"a\": [1, 2, {\"v\": 3}], \"b\": {\"v\": 4, \"c\": [5, 6]}, \"v\": 7}",
    };
    const char* const statistics[] = {"sum", "min", "max", "mean", "avg", "product", "median", "std",
                                      "var", "std(\"sample\")", "percentile(90)", "count", "unique"};
    const char* const paths[] = {"/*::", "//*::", "/*[:: > 1]::", "/*[:: != 3]::", "/*::v", "/*[::v]::v",
                                 "/*[::v > 1]::v", "//*::v", "/*/*::", "/*[2]::"};
    for (std::size_t d = 0; d < std::size(documents); ++d) {
        const std::string file = write_file("statistics" + std::to_string(d) + ".json", documents[d]);
        for (const char* path : paths) {
            for (const char* statistic : statistics) {
                const std::string text = std::string(path) + " @| " + statistic;
                const std::unique_ptr<Document> fast = open_document(file);
                const std::unique_ptr<Document> general = open_document(file);
                ASSERT_TRUE(fast && general);
                expect_same(outcome(*fast, text), general_outcome(*general, text), false,
                            std::string(documents[d]) + ": " + text);
            }
        }
    }
}

// Where a query runs decides the roads open to it: nested in a scope or under a join no path is
// walked and no source names the nodes it counts, though it may still count or aggregate by
// itself; only a query of its own says what its last step's nodes are read for.
TEST(Roads, ThePlaceDecidesTheRoadsOpen) {
    const PlanPlace answer{true, true, true}, own{false, true, true}, nested{false, false, false};
    struct Case {
        const char* text;
        PlanPlace place;
        Road road;
        bool count_pushed, pushed, walked, reads;
    };
    for (const Case& c : {
             Case{"/t/* | ::qty", answer, Road::Values, false, false, true, true},
             Case{"/t/* | ::qty", own, Road::General, false, false, false, true},
             Case{"/t/*", answer, Road::Nodes, false, false, true, false},
             Case{"/t/*", own, Road::List, false, false, true, false},
             Case{"/t/*", nested, Road::General, false, false, false, false},
             Case{"/t/*[::qty > 4] @| count", own, Road::Count, true, true, true, true},
             Case{"/t/*[::qty > 4] @| count", nested, Road::Count, true, false, false, false},
             Case{"/t/*[::qty > ::ref] @| count", nested, Road::General, false, false, false, false},
             Case{"/t/*[::ref-->::label = \"L1\"] @| count", own, Road::Count, true, false, true, false},
             Case{"/t/*::qty @| count", own, Road::Count, false, false, true, true},
             Case{"/t/*::qty @| count", nested, Road::General, false, false, false, false},
             Case{"/t/*[::qty > 4]::qty @| sum", nested, Road::Aggregate, false, true, false, false},
             Case{"/t/*[::qty > 4]::qty @| sum", own, Road::Aggregate, false, true, true, true},
             Case{"/t/*[::qty > 4]::qty @| sum", answer, Road::ClosedValues, false, true, true, true},
             Case{"/t/*:: @| max", answer, Road::ClosedValues, false, false, true, false},
             Case{"/t/* @| group(::ref) | count", own, Road::GroupCount, false, false, true, true},
             Case{"/t/* @| group(::ref) | count", nested, Road::General, false, false, false, false},
         }) {
        std::expected<Query, TolvoError> query = parse_query_text(c.text);
        ASSERT_TRUE(query) << c.text;
        const QueryPlan plan = plan_query(*query, c.place);
        EXPECT_EQ(plan.road, c.road) << c.text;
        EXPECT_EQ(plan.count_pushed.has_value(), c.count_pushed) << c.text;
        EXPECT_EQ(plan.pushed.has_value(), c.pushed) << c.text;
        EXPECT_EQ(plan.walked, c.walked) << c.text;
        EXPECT_EQ(plan.reads.has_value(), c.reads) << c.text;
    }
    // The request a pushed step carries: the named steps before it, its name, reach and test.
    std::expected<Query, TolvoError> query = parse_query_text("/lib/shelf//book[::year > 2000] @| count");
    ASSERT_TRUE(query);
    const QueryPlan plan = plan_query(*query, own);
    ASSERT_TRUE(plan.pushed);
    EXPECT_EQ(plan.pushed->names, (std::vector<std::string_view>{"lib", "shelf"}));
    EXPECT_EQ(plan.pushed->request.name, std::optional<std::string_view>("book"));
    EXPECT_TRUE(plan.pushed->request.descendants);
    ASSERT_EQ(plan.pushed->request.tests.size(), 1u);
    EXPECT_EQ(plan.pushed->request.tests.front().property, "year");
    // Forced onto the general road, nothing is planned.
    const GeneralRoadOnly general;
    const QueryPlan plain = plan_query(*query, own);
    EXPECT_EQ(plain.road, Road::General);
    EXPECT_FALSE(plain.reads || plain.pushed || plain.count_pushed);
}

// An in-memory tree that counts a step itself, as a source that knows its children would: the
// children (or descendants) of the node whose name and `name` property pass the request. One
// node is the child of two parents, so that a walk reaches it twice. With `twin`, a second `a`
// under the root: the named steps no longer lead to one node, and the count is walked instead.
navtest::LinkTreeAdapter counting_tree(bool twin) {
    navtest::LinkTreeAdapter g;
    const NodeId r = g.add(std::nullopt, "r");
    const NodeId a = g.add(r, "a");
    const NodeId b = g.add(r, "b");
    for (const char* name : {"x", "y", "x", "z"}) g.add(a, name);
    const NodeId shared = g.add(b, "x");
    g.add(shared, "y");
    g.add(shared, "x");
    std::vector<NodeId> under_a = g.children(a);
    under_a.push_back(shared);
    g.set_children(a, under_a);
    if (twin) {
        const NodeId second = g.add(r, "a");
        for (const char* name : {"x", "w"}) g.add(second, name);
    }
    return g;
}

void install_count(navtest::LinkTreeAdapter& g) {
    g.count_answer = [&g](NodeId node, const StepRequest& request) -> std::optional<std::uint64_t> {
        std::vector<NodeId> found;
        std::vector<NodeId> frontier = g.children(node);
        while (!frontier.empty()) {
            std::vector<NodeId> next;
            for (NodeId n : frontier) {
                if (std::find(found.begin(), found.end(), n) != found.end()) continue;
                bool pass = !request.name || g.name(n) == *request.name;
                for (const StepValueTest& test : request.tests) {
                    if (!test.through.empty()) return std::nullopt;
                    const std::optional<Value> value = g.property(n, test.property);
                    const std::optional<bool> holds = value ? offered_test_holds(test, *value) : std::optional(false);
                    if (!holds) return std::nullopt;
                    pass = pass && *holds;
                }
                if (pass) found.push_back(n);
                if (request.descendants)
                    for (NodeId c : g.children(n)) next.push_back(c);
            }
            frontier = std::move(next);
        }
        return found.size();
    };
}

class CountingTree : public ::testing::TestWithParam<bool> {};

TEST_P(CountingTree, AnswersAsTheGeneralRoad) {
    const bool twin = GetParam();
    navtest::LinkTreeAdapter g = counting_tree(twin);
    install_count(g);
    // The answer the run's entry takes, then the capsae the driver leaves.
    struct Run {
        std::string answer;
        Capsae capsae;
    };
    const auto run = [&g](const std::string& text, NodeId start) {
        std::expected<Query, TolvoError> query = parse_query_text(text);
        EXPECT_TRUE(query) << text;
        Run out;
        out.capsae = driven_capsae(g, *query, [](NodeId node) { return std::to_string(node); }, start);
        push_run_frame();
        const QueryRunOutcome answered = drive_query_answer(*query, g, start);
        const RunEntryResult items = answered.values  ? RunEntryResult(*answered.values)
                                     : answered.nodes ? RunEntryResult(*answered.nodes)
                                                      : collect_run_results(answered.capsae, answered.yields_values);
        if (const auto* nodes = std::get_if<std::vector<NodeId>>(&items))
            for (NodeId node : *nodes) out.answer += std::to_string(node) + " ";
        if (const auto* values = std::get_if<ValueList>(&items))
            for (const Value& value : *values) out.answer += value_to_string(value) + " ";
        pop_run_frame();
        out.answer += take_run_error().value_or("");
        return out;
    };
    for (const char* text :
         {"/a/x @| count", "/a/* @| count", "/a//x @| count", "/a//* @| count", "/a/*[::name = \"x\"] @| count",
          "/a/*[::name != \"x\"] @| count", "/*/x @| count", "//x @| count", "/a/x[1] @| count", "/a/x::name @| count",
          "/a/x", "/a//x", "//x::name", "/a/* | ::name", "/a/* | %(n = ::name) @| jsonl",
          "/a/* @| group(::name) | count | %(k = $.name; n = $_)",
          "/a/* | %(n = ::name; c = (^/a/x @| count))", "/b/x/* | %(n = ::name; c = (^/a//* @| count))",
          // Counts of each node's own children, from where the record is made.
          "/a/* | %(n = ::name; c = (/* @| count))", "/b/x | %(c = (/x @| count); d = (//* @| count))",
          // Paths from b, when the run starts there.
          "/x @| count", "//x @| count", "/x/* | ::name", "/x/*"}) {
        // From the root, and from b, as a nested query or a caller's start would run it.
        for (const NodeId start : {g.root(), g.children_named(g.root(), "b").front()}) {
            std::expected<Query, TolvoError> query = parse_query_text(text);
            ASSERT_TRUE(query) << text;
            const std::string where = std::string(text) + " from " + std::to_string(start);
            const QueryPlan plan = plan_query(*query, PlanPlace{true, true, true});
            const bool given = plan.road == Road::Count && plan.count_pushed.has_value();
            const RoadRun ran = run_road(g, *query, start);
            EXPECT_EQ(ran.answered, plan.road != Road::General) << where << ", the road by itself";
            // With one `a`, every count whose request the plan names from the root is the tree's own.
            if (given && !twin && start == g.root()) {
                EXPECT_GT(ran.given, 0) << where;
            }
            const Run fast = run(text, start);
            Run general;
            {
                const GeneralRoadOnly only;
                general = run(text, start);
            }
            EXPECT_EQ(fast.answer, general.answer) << where;
            expect_same_capsae(fast.capsae, general.capsae, given, where);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, CountingTree, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "twin" : "single"; });

// A file opened by its path counts a step's nodes itself as the same text read into an adapter
// does: the adapters an opened source is held in pass the count on.
TEST(Roads, AnOpenedFileCountsItsOwnSteps) {
    struct Case {
        const char* name;
        std::string path;
        const char* query;
    };
    for (const Case& c : {Case{"json", write_file("opened.json", json_text()), "/t/*[::qty > 40] @| count"},
                          Case{"csv", write_file("opened.csv", csv_text()), "/row[::qty > 40] @| count"}}) {
        std::expected<Query, TolvoError> query = parse_query_text(c.query);
        ASSERT_TRUE(query) << c.query;
        const std::unique_ptr<Document> doc = open_document(c.path);
        ASSERT_TRUE(doc);
        const Tally tally(&doc->adapter());
        const QueryPlan plan = plan_query(*query, PlanPlace{true, true, true});
        ASSERT_TRUE(plan.pushed) << c.name;
        const std::optional<NodeId> table = c.name == std::string("json")
                                                ? tally.children_named(tally.root(), "t").front()
                                                : tally.root();
        EXPECT_TRUE(tally.count_for_step(table.value(), plan.pushed->request, 1)) << c.name;
        const std::unique_ptr<Document> general = open_document(c.path);
        expect_same(outcome(*doc, c.query), general_outcome(*general, c.query), true, c.name);
    }
}

// A database reads the properties of a table's rows for JSON Lines as it steps through them, in
// the order a whole read lists them: tables with an integer key, a text key, none, without rowid,
// of cells of every storage class, and of rowids far apart (more told to come than come); never a
// view, nor a table whose column is named rowid (a NULL there orders its whole read otherwise).
TEST(Roads, ADatabaseReadsTheRowsForJsonLinesAsItSteps) {
    const std::string path = sqlite_file("streamed.db");
    sqlite_exec(path, "CREATE TABLE w (id TEXT PRIMARY KEY, qty INTEGER, name TEXT) WITHOUT ROWID;"
                      "INSERT INTO w SELECT 'w' || (100 - id), qty, name FROM t;"
                      "CREATE VIEW v AS SELECT id, qty, name FROM t WHERE qty > 20;"
                      "CREATE TABLE e (id INTEGER PRIMARY KEY, qty INTEGER, name TEXT);"
                      "CREATE TABLE x (id INTEGER PRIMARY KEY, qty, name);"
                      "INSERT INTO x VALUES (1, -0.0, x'FF61C3'), (2, 1e300, 'line\x01 two\u2028'), (3, 0.1, x'00ff'),"
                      " (4, NULL, CAST(x'C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3A9C3AFFF' AS TEXT)),"
                      " (5, 9223372036854775807, ''), (6, 'text', 1.5);"
                      "CREATE TABLE r (id TEXT PRIMARY KEY, rowid INTEGER, qty INTEGER, name TEXT);"
                      "INSERT INTO r VALUES ('b', NULL, 1, 'n1'), ('a', 5, 2, 'n2'), ('c', 3, 3, NULL);"
                      "CREATE TABLE g (id INTEGER PRIMARY KEY, qty INTEGER, name TEXT);"
                      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c LIMIT 5000)"
                      " INSERT INTO g SELECT i, i % 7, 'g' || i FROM c;"
                      "INSERT INTO g VALUES (100000, 1, 'last');");
    struct Case {
        const char* table;
        bool streams;
    };
    for (const Case& c : {Case{"t", true}, Case{"k", true}, Case{"s", true}, Case{"w", true}, Case{"e", true},
                          Case{"x", true}, Case{"g", true}, Case{"v", false}, Case{"r", false}}) {
        for (const std::string& text : {"/" + std::string(c.table) + "/* | %(id = ::id; n = ::name; q = ::qty) @| jsonl",
                                       "/" + std::string(c.table) + "/*::name @| jsonl"}) {
            std::expected<Query, TolvoError> query = parse_query_text(text);
            ASSERT_TRUE(query) << text;
            const std::unique_ptr<Document> fresh = open_document(path);
            ASSERT_TRUE(fresh);
            const RoadRun ran = run_road(fresh->adapter(), *query);
            EXPECT_TRUE(ran.answered) << text;
            EXPECT_EQ(ran.given, c.streams ? 1 : 0) << text;
            // Rows held, of the whole table or of one asked by its key, were read at the moment
            // the stream reads at: the table still streams, answering as the walk over them.
            for (const std::string& before : {"/" + std::string(c.table) + "/*::qty", "/" + std::string(c.table) + "/2::qty"}) {
                const std::unique_ptr<Document> held = open_document(path);
                const std::unique_ptr<Document> held_fast = open_document(path);
                const std::unique_ptr<Document> held_general = open_document(path);
                ASSERT_TRUE(held && held_fast && held_general);
                answer(*held, before);
                EXPECT_EQ(run_road(held->adapter(), *query).given, c.streams ? 1 : 0) << text << ", after " << before;
                EXPECT_EQ(answer(*held_fast, before), answer(*held_general, before)) << before;
                expect_same(outcome(*held_fast, text), general_outcome(*held_general, text), false,
                            text + ", after " + before);
            }
            const std::unique_ptr<Document> fast = open_document(path);
            const std::unique_ptr<Document> general = open_document(path);
            ASSERT_TRUE(fast && general);
            const Outcome streamed = outcome(*fast, text);
            expect_same(streamed, general_outcome(*general, text), false, text);
            if (std::string(c.table) == "e") {
                EXPECT_EQ(streamed.answer, "\n") << text;
            }
        }
    }
    // The rows as they are stored, in rowid order, with the null names left null.
    const std::unique_ptr<Document> doc = open_document(path);
    ASSERT_TRUE(doc);
    const std::string records = answer(*doc, "/t/* | %(id = ::id; n = ::name) @| jsonl");
    std::string expected;
    for (const Row& r : rows())
        expected += "{\"id\": " + std::to_string(r.id) + ", \"n\": " + (r.name ? "\"" + *r.name + "\"" : "null") + "}\n";
    EXPECT_EQ(records, expected);
}

// The first and second queries of a document another connection changes between them, and the
// changes, each to a fresh copy of the database.
const char* const kFirst[] = {"/t/*::qty", "/t/* @| count", "/t/*::name @| jsonl", "/t/*[::qty > 40] | %(id = ::id; qty = ::qty)",
                              "/t/2::name", "/t/*::qty @| sum", "/t/* @| group(::ref) | count"};
const char* const kSecond[] = {"/t/* | %(id = ::id; qty = ::qty; name = ::name)",
                               "/t/* | %(id = ::id; name = ::name) @| jsonl",
                               "/t/*::qty @| jsonl",
                               "/t/* @| count",
                               "/t/*[::qty > 40] @| count",
                               "/t/*::name @| count",
                               "/t/*::qty @| max",
                               "/t/*[::qty > 40]::name",
                               "/t/*",
                               "/t/* @| group(::ref) | count | %(k = $.ref; n = $_)",
                               "/t/3::name"};
// The last ones write to other tables alone: nothing the queries read changed.
const char* const kChanges[] = {"UPDATE t SET qty = qty + 1, name = 'upd' WHERE id = 2;", "DELETE FROM t WHERE id = 3;",
                                "INSERT INTO t (id, qty, name, ref) VALUES (900, 99, 'new', 1);",
                                "UPDATE t SET name = 'upd' WHERE id = 2;",
                                "INSERT INTO k (id, qty, name, ref) VALUES (900, 99, 'new', 1);",
                                "UPDATE s SET qty = qty + 1;"};

// A second query after the change answers as a whole read of the table before the change or after
// it, on both roads; it may fail saying what changed only where those two answers differ. Which of
// these a road gives may differ: a count or sum the database gives itself reads no row, so the rows
// a later query reads may be of the later moment, where the general road holds the rows of the first.
TEST(Roads, AChangedDatabaseAnswersOrFailsAlikeOnBothRoads) {
    const std::string original = sqlite_file("changes.db");
    const std::string path = (scratch() / "changed.db").string();
    const std::string after_path = (scratch() / "after.db").string();
    const auto refused = [](const std::string& got) {
        return got.starts_with("fails: refused: row ") && got.ends_with(" since this document read it; open the source again");
    };
    const auto general_answer = [](const Document& doc, const std::string& text) {
        const GeneralRoadOnly only;
        return answer(doc, text);
    };
    for (const char* change : kChanges) {
        std::filesystem::copy_file(original, after_path, std::filesystem::copy_options::overwrite_existing);
        sqlite_exec(after_path, change);
        for (const char* second : kSecond) {
            const std::unique_ptr<Document> before_doc = open_document(original);
            const std::unique_ptr<Document> after_doc = open_document(after_path);
            ASSERT_TRUE(before_doc && after_doc);
            const std::string before = general_answer(*before_doc, second);
            const std::string after = general_answer(*after_doc, second);
            for (const char* first : kFirst) {
                std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
                const std::unique_ptr<Document> fast = open_document(path);
                const std::unique_ptr<Document> general = open_document(path);
                ASSERT_TRUE(fast && general);
                const std::string where = std::string(first) + " then " + change + " then " + second;
                EXPECT_EQ(answer(*fast, first), general_answer(*general, first)) << where;
                sqlite_exec(path, change);
                const std::string fast_second = answer(*fast, second);
                const std::string general_second = general_answer(*general, second);
                for (const std::string& got : {fast_second, general_second})
                    EXPECT_TRUE(got == before || got == after || (refused(got) && before != after))
                        << where << ": " << got << "; before " << before << "; after " << after;
            }
        }
    }
}

}  // namespace
}  // namespace tolvo::roads_test
