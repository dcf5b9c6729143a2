#pragma once

// Which road the driver takes for a query, decided once from the query's syntax before anything
// is read: the general road runs the branches and stages as written; the fast roads answer a few
// shapes over bare node ids or by asking the source itself. The plan says what the source is
// asked (the request of a pushed last step, the properties the last step's nodes are read for);
// what only the data can say (the source declining, the named steps not leading to one node) is
// left to the road, which then falls back to the general one.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/adapter/step_reads.h"
#include "core/syntax/ast.h"

namespace tolvo {

enum class Road : std::uint8_t {
    General,
    // Top level, answer only: a path then an expression or record stage (a record stage may be
    // closed by a command over the records), the values made at each node walked.
    Values,
    // Top level, answer only: a path to a property closed by a command over its values (a sum,
    // least or greatest asked of the source first).
    ClosedValues,
    // Top level, answer only: a path alone without a projection, its nodes the answer.
    Nodes,
    // A path alone: one capsa per node walked.
    List,
    // A path then `@| count`: counted by the source (pushed down, or by the source naming the
    // first nodes), else over the nodes walked.
    Count,
    // A path to a property then `@| sum`, `@| min` or `@| max`, given by the source.
    Aggregate,
    // A path then `@| group(…) | count`, grouped from the nodes walked.
    GroupCount,
};

// Where the query runs, which decides the roads open to it.
struct PlanPlace {
    // Only the run's entry takes the answer: values and nodes may be handed over without capsae.
    bool answer = false;
    // A query of its own (no enclosing query, no scope): it knows where its answer goes.
    bool own = true;
    // Outside any scope and join: the path may be walked over bare node ids.
    bool walk = true;
};

// The last step of a path as the source may answer it from the one node the plain named steps
// before it lead to: those steps' names, and the request for the last step.
struct PushedStep {
    std::vector<std::string_view> names;
    StepRequest request;
};

struct QueryPlan {
    Road road = Road::General;
    // The query's one branch, on every road but the general one.
    const Branch* branch = nullptr;
    // Whether the path is walked over bare node ids (its steps are all plain tree steps).
    bool walked = false;
    // Count: the request the source is asked to count by itself (`Adapter::push_down`).
    std::optional<PushedStep> count_pushed;
    // Count: the request the source counts naming the first nodes (`Adapter::count_for_step`);
    // aggregate and closed values: the request it aggregates (`Adapter::aggregate_down`); values
    // closed by `jsonl`:
    // the request whose nodes' properties the source may read as it goes
    // (`Adapter::stream_properties`).
    std::optional<PushedStep> pushed;
    // Aggregate and closed values: the property the source is asked to aggregate and the
    // command's name (empty where it is not asked).
    std::string_view property;
    std::string_view aggregate;
    // Values: the stage made at each node, and the closing over the records it makes, if any.
    const Stage* stage = nullptr;
    const Stage* closing = nullptr;
    // Values and closed values: the closing writes JSON Lines, so each value is written as it is
    // made or read.
    bool closing_jsonl = false;
    // What the rest of a query of its own reads of the nodes its last step finds, when known.
    std::optional<StepReads> reads;
};

// The plan points into the query (its branch, stages, names): it lives no longer than the query.
QueryPlan plan_query(const Query& query, const PlanPlace& place);
QueryPlan plan_query(Query&&, const PlanPlace&) = delete;

// While one is alive, every query is planned onto the general road with no list of properties
// read: the tests compare each fast road's answers with the plain road's through it.
class GeneralRoadOnly {
public:
    GeneralRoadOnly();
    ~GeneralRoadOnly();
    GeneralRoadOnly(const GeneralRoadOnly&) = delete;
    GeneralRoadOnly& operator=(const GeneralRoadOnly&) = delete;

private:
    bool before_;
};

}  // namespace tolvo
