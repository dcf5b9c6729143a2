#pragma once

// A small host for operand tests: a JSON document, child steps walked by name with their
// bracket conditions, node fields read from the adapter, and nested runs answered from a script.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/parser.h"
#include "exec/name_test.h"
#include "exec/operand.h"
#include "exec/run_frame.h"
#include "formats/json/adapter.h"

namespace tolvo::testing {

class TestServices final : public OperandServices {
public:
    std::vector<NodeId> eval_path_nodes(const Adapter& adapter, std::span<const PathItem> steps, NodeId start,
                                        QueryState* query_state, const OperandScope* scope, BoundNodes bound_nodes,
                                        std::span<const MarkEntry>, std::span<const RegisterEntry>) const override {
        std::vector<NodeId> frontier{start};
        for (const PathItem& item : steps) {
            const Step* step = item.as<Step>();
            if (!step) return {};
            std::vector<NodeId> next;
            for (NodeId node : frontier) {
                for (NodeId child : adapter.children(node)) {
                    if (!node_matches_name_test(adapter, child, step->matcher)) continue;
                    bool kept = true;
                    for (const Predicate& p : step->predicates) {
                        const Condition* c = p.condition();
                        kept = kept && c &&
                               eval_predicate(adapter, child, *c, query_state, bound_nodes,
                                              scope ? *scope : OperandScope{});
                    }
                    if (kept) next.push_back(child);
                }
            }
            frontier = std::move(next);
        }
        dedupe_node_ids(frontier);
        return frontier;
    }

    Value node_field_value(const Adapter& adapter, NodeId node, const Projection& projection) const override {
        std::optional<Value> v;
        if (projection.kind == ProjectionKind::Property)
            v = projection.key ? adapter.property(node, *projection.key) : adapter.default_value(node);
        else if (projection.kind == ProjectionKind::AdapterMeta)
            v = adapter.metadata(node, *projection.key);
        return v ? std::move(*v) : Value();
    }

    QueryOutcome run_query(const Query&, const Adapter&, NodeId start, QueryState*,
                           const OperandScope*) const override {
        ++query_runs;
        return query_answer ? query_answer(start) : QueryOutcome{};
    }

    CapsaList run_command(const Stage& stage, CapsaList stream, const Adapter&, QueryState*,
                          const OperandScope&) const override {
        return command_answer ? command_answer(stage, std::move(stream)) : stream;
    }

    std::function<QueryOutcome(NodeId)> query_answer;
    std::function<CapsaList(const Stage&, CapsaList)> command_answer;
    mutable int query_runs = 0;
};

inline JsonAdapter open_json(std::string_view text) {
    auto r = parse_json(text, false);
    EXPECT_TRUE(r) << text;
    return std::move(*r);
}

// The condition of the first bracket of "/x[text]".
inline Condition condition_of(std::string_view text) {
    auto q = parse_query_text("/x[ " + std::string(text) + "]");
    EXPECT_TRUE(q) << text << ": " << (q ? "" : q.error().message);
    if (!q) return Condition{ValueCond{Expr::literal(Value())}};
    return *q->branches.at(0).steps.at(0).as<Step>()->predicates.at(0).condition();
}

// An operand, written as the left side of "= null" in a bracket.
inline Expr operand_of(std::string_view text) {
    Condition c = condition_of(std::string(text) + " = null");
    const CompareCond* cmp = c.as<CompareCond>();
    EXPECT_TRUE(cmp) << text;
    return cmp ? cmp->left : Expr::literal(Value());
}

}  // namespace tolvo::testing
