#include "exec/run/driver.h"

#include "core/syntax/catalogue.h"
#include "core/syntax/parse/parser.h"
#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/memory/free_elsewhere.h"
#include "core/memory/out_of_memory.h"
#include "core/value/order.h"
#include "exec/stages/dispatch.h"
#include "exec/run/counting.h"
#include "exec/run/query_plan.h"
#include "exec/run/dedupe.h"
#include "exec/navigate/navigation.h"
#include "exec/run/provenance_scope.h"
#include "exec/run/frame.h"
#include "exec/stages/walkers.h"

namespace tolvo {

namespace {

class DriverServices final : public OperandServices {
public:
    constexpr DriverServices() = default;
    QueryOutcome run_query(const Query& query, const Adapter& adapter, NodeId start, QueryState* query_state,
                           const OperandScope* scope) const override {
        QueryRunOutcome outcome = tolvo::run_query(query, adapter, start, query_state, scope);
        return QueryOutcome{std::move(outcome.capsae), outcome.yields_values};
    }
    CapsaList run_command(const Stage& stage, CapsaList stream, const Adapter& adapter, QueryState* query_state,
                          const OperandScope& scope) const override {
        return tolvo::run_command(stage, std::move(stream), adapter, query_state, &scope);
    }
};

constinit const DriverServices driver_services;

// The lists a capsa made at the head starts with: the enclosing capsa's, when the query runs for
// one.
Capsa head_origin(NodeId served, const OperandScope* scope) {
    Capsa origin;
    origin.node = served;
    if (!scope) return origin;
    origin.registers.assign(scope->registers.begin(), scope->registers.end());
    origin.captures.assign(scope->captures.begin(), scope->captures.end());
    origin.named_captures.assign(scope->named_captures.begin(), scope->named_captures.end());
    origin.marks.assign(scope->marks.begin(), scope->marks.end());
    return origin;
}

// The domain positions of one joined expression by the key texts of one property of its nodes;
// a position whose property has a value without a key text is always a candidate.
struct KeyIndex {
    std::vector<std::size_t> unkeyed;
    // Only looked up, never walked: its order reaches no result.
    std::unordered_map<std::string, std::vector<std::size_t>> keyed;
};

// Built once per joined expression and property for all driving capsae of one correlation.
using KeyIndexCache = std::map<std::pair<std::size_t, std::string>, KeyIndex>;

struct WitnessSearch {
    const Adapter& adapter;
    const std::vector<std::vector<Predicate>>& conditions;
    QueryState& state;
    std::size_t inherited;
    NodeId driver_node;
    const OperandScope& condition_scope;
    KeyIndexCache& indexes;
    JoinBindings stack;

    bool conditions_hold(std::size_t joined, NodeId candidate) {
        for (const Predicate& predicate : conditions[joined]) {
            const Condition* condition = predicate.condition();
            if (condition && !eval_predicate(adapter, candidate, *condition, &state, stack, condition_scope))
                return false;
        }
        return true;
    }

    const KeyIndex& key_index(std::size_t position, const JoinKey& key, const std::vector<NodeId>& domain) {
        std::pair<std::size_t, std::string> slot(position, std::string(key.property));
        if (auto found = indexes.find(slot); found != indexes.end()) return found->second;
        KeyIndex index;
        for (std::size_t l = 0; l < domain.size(); ++l) {
            // A stopped run fails, so an index cut short is never read as the whole one.
            if (run_interrupted_at_tick()) break;
            const ValueList values = shield_provenance(
                [&] { return eval_operand(adapter, domain[l], *key.property_side, &state, {}, OperandScope{}); });
            std::vector<std::string> keys;
            bool keyless = false;
            for (const Value& value : values) {
                std::optional<std::string> text = value_index_key(value);
                if (!text) keyless = true;
                else keys.push_back(std::move(*text));
            }
            if (keyless) {
                index.unkeyed.push_back(l);
                continue;
            }
            for (std::string& text : keys) {
                std::vector<std::size_t>& at = index.keyed[std::move(text)];
                if (at.empty() || at.back() != l) at.push_back(l);
            }
        }
        return indexes.emplace(std::move(slot), std::move(index)).first->second;
    }

    // The domain nodes that can still satisfy the conditions, in domain order: narrowed through
    // the key index when a condition is an equality with the driving capsa.
    std::vector<NodeId> candidates(std::size_t position, std::size_t joined) {
        const std::vector<NodeId>& domain = state.candidates[position];
        std::optional<JoinKey> key;
        for (const Predicate& predicate : conditions[joined]) {
            if (const Condition* condition = predicate.condition()) key = predicate_join_key(*condition);
            if (key) break;
        }
        if (!key) return domain;
        const ValueList served = shield_provenance(
            [&] { return eval_operand(adapter, driver_node, *key->outer_side, &state, stack, condition_scope); });
        std::vector<std::string> keys;
        for (const Value& value : served) {
            std::optional<std::string> text = value_index_key(value);
            if (!text) return domain;
            keys.push_back(std::move(*text));
        }
        const KeyIndex& index = key_index(position, *key, domain);
        std::vector<std::size_t> positions = index.unkeyed;
        for (const std::string& text : keys)
            if (auto it = index.keyed.find(text); it != index.keyed.end())
                positions.insert(positions.end(), it->second.begin(), it->second.end());
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        std::vector<NodeId> out;
        out.reserve(positions.size());
        for (std::size_t l : positions) out.push_back(domain[l]);
        return out;
    }

    bool find() {
        const std::size_t joined = stack.size() - inherited;
        if (joined == conditions.size()) return true;
        const std::size_t position = stack.size();
        for (NodeId candidate : candidates(position, joined)) {
            if (run_interrupted_at_tick()) return false;
            stack.push_back(candidate);
            if (conditions_hold(joined, candidate) && find()) return true;
            stack.pop_back();
        }
        if (position < state.optional.size() && state.optional[position] == 1) {
            stack.push_back(std::nullopt);
            if (find()) return true;
            stack.pop_back();
        }
        return false;
    }
};

}  // namespace

bool fused_group_count(std::span<const Stage> stages, std::size_t i) {
    if (i + 1 >= stages.size()) return false;
    const AggStage* group = stages[i].as<AggStage>();
    const CmdStage* count = stages[i + 1].as<CmdStage>();
    return group && group->command.name == "group" && count && count->command.name == "count" &&
           count->command.args.empty();
}

QueryRunOutcome drive_query(const Query& query, const Adapter& adapter, NodeId start) {
    const OperandServicesScope services(driver_services);
    return run_query(query, adapter, start, nullptr, nullptr);
}

namespace {

QueryRunOutcome run_planned(const Query& query, const QueryPlan& plan, const Adapter& adapter, NodeId start,
                            const QueryState* caller, const OperandScope* scope);

// A query planned where it runs: the plan of a query of its own, or of one run for an enclosing
// query (`caller`) or capsa (`scope`).
QueryPlan plan_for(const Query& query, bool answer, const QueryState* caller, const OperandScope* scope) {
    const bool own = !caller && !scope;
    return plan_query(query, PlanPlace{answer, own, !scope && (!caller || caller->candidates.empty())});
}

QueryRunOutcome answer_with(const Query& query, const Adapter& adapter, NodeId start, const ValueSink* sink) {
    const OperandServicesScope services(driver_services);
    const QueryPlan plan = plan_for(query, true, nullptr, nullptr);
    switch (plan.road) {
    case Road::Values:
    case Road::ClosedValues:
    case Road::List:
    case Road::Nodes: {
        QueryState state;
        if (plan.reads) state.last_step_reads = &*plan.reads;
        if (std::optional<ValueList> values = values_by_shortcut(plan, adapter, start, state, sink))
            return QueryRunOutcome{{}, true, std::move(*values)};
        if (std::optional<std::vector<NodeId>> nodes = nodes_by_shortcut(plan, adapter, start, state))
            return QueryRunOutcome{{}, false, std::nullopt, std::move(*nodes)};
        break;
    }
    // The driver takes these (`run_by_road`).
    case Road::Count:
    case Road::Aggregate:
    case Road::GroupCount:
    case Road::General:
        break;
    }
    return run_planned(query, plan, adapter, start, nullptr, nullptr);
}

}  // namespace

QueryRunOutcome drive_query_answer(const Query& query, const Adapter& adapter, NodeId start) {
    return answer_with(query, adapter, start, nullptr);
}

QueryRunOutcome drive_query_answer_into(const Query& query, const Adapter& adapter, NodeId start,
                                        const ValueSink& sink) {
    return answer_with(query, adapter, start, &sink);
}

QueryRunOutcome run_query(const Query& query, const Adapter& adapter, NodeId start, const QueryState* caller,
                          const OperandScope* scope) {
    return run_planned(query, plan_for(query, false, caller, scope), adapter, start, caller, scope);
}

namespace {

QueryRunOutcome run_planned(const Query& query, const QueryPlan& plan, const Adapter& adapter, NodeId start,
                            const QueryState* caller, const OperandScope* scope) {
    QueryState state;
    if (caller) {
        state.candidates = caller->candidates;
        state.optional = caller->optional;
    }
    // Only a query of its own knows where its answer goes.
    if (plan.reads) state.last_step_reads = &*plan.reads;
    if (std::optional<QueryRunOutcome> fast = run_by_road(plan, query, adapter, start, state, scope))
        return std::move(*fast);
    const std::size_t inherited = state.candidates.size();
    std::vector<std::vector<Predicate>> conditions;
    for (const Query& joined : query.correlations) {
        auto [own, level_conditions] = split_correlated_query(joined);
        QueryRunOutcome domain = run_query(own, adapter, start, nullptr, nullptr);
        RunEntryResult result = collect_run_results(std::move(domain.capsae), domain.yields_values);
        std::vector<NodeId> nodes;
        if (auto* ids = std::get_if<std::vector<NodeId>>(&result)) nodes = std::move(*ids);
        state.candidates.push_back(std::move(nodes));
        state.optional.push_back(joined.optional ? 1 : 0);
        conditions.push_back(std::move(level_conditions));
    }
    state.optional.resize(state.candidates.size(), 0);

    CapsaList capsae;
    {
        const MemoryPlace place("the path of the query");
        capsae = run_navigation_stages(query.branches, adapter, start, &state, scope);
    }
    const std::span<const Stage> stages = query.stages;
    const std::size_t split = query.correlations.empty() ? stages.size() : std::min(stages.size(), query.join_at);
    const bool number_stages = scope == nullptr;
    capsae = run_command_stages(stages.first(split), std::move(capsae), 0, number_stages, adapter, &state, scope);
    if (!query.correlations.empty())
        capsae = correlate_capsae(std::move(capsae), adapter, conditions, state, inherited, scope);
    capsae = run_command_stages(stages.subspan(split), std::move(capsae), split, number_stages, adapter, &state, scope);
    return QueryRunOutcome{std::move(capsae), query_yields_values(query)};
}

}  // namespace

CapsaList run_command_stages(std::span<const Stage> stages, CapsaList capsae, std::uint64_t base, bool number_stages,
                             const Adapter& adapter, QueryState* query_state, const OperandScope* scope) {
    for (std::size_t i = 0; i < stages.size();) {
        // The capsae of a stopped run are freed elsewhere, so that Ctrl-C is answered at once.
        if (run_interrupted()) {
            free_elsewhere(capsae);
            return {};
        }
        if (number_stages) set_current_ord(base, i);
        if (fused_group_count(stages, i)) {
            capsae = run_group_count(stages[i], std::move(capsae), adapter, query_state, scope);
            i += 2;
            continue;
        }
        capsae = run_command(stages[i], std::move(capsae), adapter, query_state, scope);
        ++i;
    }
    return capsae;
}

CapsaList run_navigation_stages(std::span<const Branch> branches, const Adapter& adapter, NodeId served,
                                QueryState* query_state, const OperandScope* scope) {
    const Capsa origin = head_origin(served, scope);
    const OperandScope empty_scope;
    const OperandScope& anchor_scope = scope ? *scope : empty_scope;
    CapsaList out;
    for (const Branch& branch : branches)
        append_branch_capsae(branch, adapter, query_state, NavigationOrigin{origin, anchor_scope, scope}, out);
    // A stopped navigation's capsae are no answer: freed elsewhere, so that Ctrl-C is answered at once.
    if (run_interrupted()) {
        free_elsewhere(out);
        return {};
    }
    if (query_state && !query_state->recorded.empty()) {
        for (Capsa& capsa : out) {
            auto it = query_state->recorded.find(capsa.node);
            if (it != query_state->recorded.end()) capsa.bound_nodes = it->second;
        }
    }
    return dedupe_capsae(std::move(out));
}

CapsaList correlate_capsae(CapsaList capsae, const Adapter& adapter,
                           const std::vector<std::vector<Predicate>>& conditions, QueryState& query_state,
                           std::size_t inherited, const OperandScope* scope) {
    KeyIndexCache indexes;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        Capsa& capsa = capsae[i];
        OperandScope driver = scope_of_capsa(capsa);
        driver.bound_nodes = {};
        driver.outer = scope;
        OperandScope condition_scope;
        condition_scope.registers = driver.registers;
        condition_scope.captures = driver.captures;
        condition_scope.named_captures = driver.named_captures;
        condition_scope.marks = driver.marks;
        condition_scope.topic = driver.topic;
        condition_scope.outer = &driver;
        WitnessSearch search{adapter,     conditions,      query_state, inherited,
                             capsa.node, condition_scope, indexes,     JoinBindings(inherited, std::nullopt)};
        if (!search.find()) continue;
        query_state.recorded.try_emplace(capsa.node, search.stack);
        capsa.bound_nodes = std::move(search.stack);
        if (kept != i) capsae[kept] = std::move(capsa);
        ++kept;
    }
    capsae.resize(kept);
    return capsae;
}

std::pair<Query, std::vector<Predicate>> split_correlated_query(const Query& joined) {
    Query own = joined;
    std::vector<Predicate> conditions;
    for (Branch& branch : own.branches) {
        if (branch.steps.empty()) continue;
        if (Step* last = branch.steps.back().as<Step>()) extract_join_conditions(last->predicates, conditions);
    }
    return {std::move(own), std::move(conditions)};
}

bool query_yields_values(const Query& query) {
    bool values = std::any_of(query.branches.begin(), query.branches.end(),
                              [](const Branch& b) { return b.projection.has_value(); });
    std::vector<bool> saved;
    for (const Stage& stage : query.stages) {
        if (const AggStage* agg = stage.as<AggStage>()) {
            const std::string& name = agg->command.name;
            if (name == "group" || name == "window") {
                saved.push_back(values);
                values = true;
                continue;
            }
            if (name == "ungroup") {
                values = saved.empty() ? false : saved.back();
                if (!saved.empty()) saved.pop_back();
                continue;
            }
        }
        if (const NavStage* nav = stage.as<NavStage>()) {
            values = nav->branch.projection.has_value();
            continue;
        }
        if (values) continue;
        switch (stage.kind()) {
        case StageKind::Push:
        case StageKind::Select:
        case StageKind::Filter:
            break;
        case StageKind::Agg:
            if (!builtin_is_keyed(stage.as<AggStage>()->command.name)) values = true;
            break;
        default:
            values = true;
        }
    }
    return values;
}

}  // namespace tolvo
