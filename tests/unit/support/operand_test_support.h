#pragma once

// A small host for operand tests: a JSON document, and nested runs and stages answered from a
// script.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"
#include "exec/operand/operand.h"
#include "exec/run/frame.h"
#include "formats/json/adapter.h"

namespace tolvo::testing {

class TestServices final : public OperandServices {
public:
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
