// The predicate evaluator and the capture search of a filter's regular-expression comparison.
//
// Both decide a condition the same way: chains of `||` and `&&` (which the parser nests to the
// left) are walked by a loop, the right side of a connective only when the left does not decide,
// and negations are stripped by counting. The capture search follows that very decision, so a
// side that the decision skipped is evaluated by neither.

#include <string>

#include "core/text/regex.h"
#include "core/text/name_pattern.h"
#include "core/value/text.h"
#include "exec/operand/compare.h"
#include "exec/operand/arms.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

thread_local std::size_t t_condition_depth = 0;

class ConditionDepth {
public:
    ConditionDepth() : ok_(++t_condition_depth <= kMaxOperandDepth) {
        if (!ok_)
            record_run_error("the condition nests more than " + std::to_string(kMaxOperandDepth) +
                             " levels deep; write it in smaller parts");
    }
    ConditionDepth(const ConditionDepth&) = delete;
    ConditionDepth& operator=(const ConditionDepth&) = delete;
    ~ConditionDepth() { --t_condition_depth; }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

struct Decision {
    bool holds = false;
    std::optional<PatternCaptures> captures;
};

PatternCaptures captures_of(const RegexMatch& match) {
    PatternCaptures out;
    const std::vector<std::string>& names = match.group_names();
    for (std::size_t group = 1; group < match.group_count(); ++group) {
        std::optional<std::string_view> text = match.group(group);
        std::string captured = text ? std::string(*text) : std::string();
        if (group < names.size() && !names[group].empty()) out.named_captures.push_back({names[group], captured});
        out.captures.push_back(std::move(captured));
    }
    return out;
}

// The groups of the first right value's expression in the first left value it matches.
std::optional<PatternCaptures> search_captures(const ValueList& left, const ValueList& right) {
    const Value pattern = right.empty() ? Value() : right.front();
    std::shared_ptr<const Regex> regex = cached_regex(value_display(pattern));
    if (!regex || regex->capture_count() == 0) return std::nullopt;
    for (const Value& value : left) {
        const std::string text = value_display(value);
        if (std::optional<RegexMatch> match = regex->search(text)) return captures_of(*match);
    }
    return std::nullopt;
}

class Decider {
public:
    Decider(const OperandCall& call, bool want_captures) : call_(call), want_captures_(want_captures) {}

    Decision decide(const Condition& condition) {
        ConditionDepth depth;
        if (!depth.ok()) return {};
        const Condition* c = &condition;
        bool invert = false;
        while (const NotCond* n = c->as<NotCond>()) {
            invert = !invert;
            c = n->inner.get();
        }
        Decision d = decide_plain(*c);
        if (invert) d.holds = !d.holds;
        return d;
    }

private:
    Decision decide_plain(const Condition& c) {
        if (c.is<OrCond>() || c.is<AndCond>()) return decide_chain(c);
        if (const ValueCond* v = c.as<ValueCond>()) {
            for (const Value& value : call_.eval(v->expr))
                if (value_truthy(value)) return {true, std::nullopt};
            return {};
        }
        return decide_compare(*c.as<CompareCond>());
    }

    // A left-nested chain of one connective: its terms in written order, decided one by one until
    // one decides the chain. The captures of the latest term that supplied some are kept.
    Decision decide_chain(const Condition& c) {
        const bool is_or = c.is<OrCond>();
        std::vector<const Condition*> rights;
        const Condition* leftmost = &c;
        while (true) {
            if (is_or && leftmost->is<OrCond>()) {
                rights.push_back(leftmost->as<OrCond>()->right.get());
                leftmost = leftmost->as<OrCond>()->left.get();
            } else if (!is_or && leftmost->is<AndCond>()) {
                rights.push_back(leftmost->as<AndCond>()->right.get());
                leftmost = leftmost->as<AndCond>()->left.get();
            } else {
                break;
            }
        }
        Decision chain;
        chain.holds = !is_or;
        auto take = [&](const Condition& term) {
            Decision d = decide(term);
            if (d.captures) chain.captures = std::move(d.captures);
            return d.holds;
        };
        if (take(*leftmost) == is_or) {
            chain.holds = is_or;
            return chain;
        }
        for (auto it = rights.rbegin(); it != rights.rend(); ++it) {
            if (take(**it) == is_or) {
                chain.holds = is_or;
                return chain;
            }
        }
        return chain;
    }

    Decision decide_compare(const CompareCond& cmp) {
        if (const PatternExpr* pattern = cmp.right.as<PatternExpr>()) {
            const bool wanted = cmp.op != CompareOp::Ne;
            for (const Value& value : call_.eval(cmp.left))
                if (value_text_matches(pattern->segments, value) == wanted) return {true, std::nullopt};
            return {};
        }
        const UnitReader reader = adapter_unit_reader(call_.adapter);
        if (!(want_captures_ && cmp.op == CompareOp::Match) && is_single_operand(cmp.left, call_.scope) &&
            is_single_operand(cmp.right, call_.scope)) {
            // At most one value on each side (`::qty > 50`): the one pair, without building lists.
            const std::optional<Value> r = eval_single_operand(call_.adapter, call_.node, cmp.right, call_.scope);
            if (!r) return {};
            if (std::optional<Value> number = number_side(cmp, *r))
                return {compare_collections(*number, cmp.op, *r, reader), std::nullopt};
            const std::optional<Value> l = eval_single_operand(call_.adapter, call_.node, cmp.left, call_.scope);
            if (!l) return {};
            return {compare_collections(*l, cmp.op, *r, reader), std::nullopt};
        }
        const ValueList left = call_.eval(cmp.left);
        const ValueList right = call_.eval(cmp.right);
        Decision d;
        for (const Value& l : left) {
            for (const Value& r : right) {
                if (compare_collections(l, cmp.op, r, reader)) {
                    d.holds = true;
                    break;
                }
            }
            if (d.holds) break;
        }
        if (want_captures_ && cmp.op == CompareOp::Match) d.captures = search_captures(left, right);
        return d;
    }

    // A property compared with a number by equality or order reads as the number it gives
    // (a text that reads as no number compares as no pair would), so the adapter's reading of
    // it serves without the text.
    std::optional<Value> number_side(const CompareCond& cmp, const Value& right) const {
        if (!right.is_int() && !right.is_float()) return std::nullopt;
        if (cmp.op == CompareOp::Match || cmp.op == CompareOp::NotMatch || cmp.op == CompareOp::Contains)
            return std::nullopt;
        return eval_single_number(call_.adapter, call_.node, cmp.left, call_.scope);
    }

    const OperandCall& call_;
    bool want_captures_;
};

}  // namespace

NumberTest::NumberTest(const Adapter& adapter, const CompareCond& compare, const Value& literal)
    : adapter_(adapter), compare_(compare), literal_(literal), reader_(adapter_unit_reader(adapter)) {}

std::optional<NumberTest> NumberTest::of(const Condition& condition, const Adapter& adapter) {
    const CompareCond* compare = condition.as<CompareCond>();
    if (!compare || compare->op == CompareOp::Match || compare->op == CompareOp::NotMatch ||
        compare->op == CompareOp::Contains)
        return std::nullopt;
    const LiteralExpr* literal = compare->right.as<LiteralExpr>();
    if (!literal || !(literal->value.is_int() || literal->value.is_float())) return std::nullopt;
    const PathExpr* path = compare->left.as<PathExpr>();
    if (!path || !is_current_node_read(path->branch, OperandScope{})) return std::nullopt;
    return NumberTest(adapter, *compare, literal->value);
}

// `Decider::decide_compare` over its first road: one operand on each side, the literal a number.
std::optional<bool> NumberTest::holds(NodeId node) const {
    // Where the condition would nest too deep, the usual road records the failure.
    if (t_condition_depth >= kMaxOperandDepth) return std::nullopt;
    const std::optional<Value> number = eval_single_number(adapter_, node, compare_.left, OperandScope{});
    if (!number) return std::nullopt;
    return compare_collections(*number, compare_.op, literal_, reader_);
}

bool eval_predicate(const Adapter& adapter, NodeId node, const Condition& predicate, QueryState* query_state,
                    BoundNodes bound_nodes, OperandScope scope) {
    const OperandCall call{adapter, node, query_state, bound_nodes, scope};
    return Decider(call, false).decide(predicate).holds;
}

std::optional<PatternCaptures> predicate_captures(const Condition& predicate, const Adapter& adapter, NodeId node,
                                                  QueryState* query_state, OperandScope scope) {
    const OperandCall call{adapter, node, query_state, {}, scope};
    return Decider(call, true).decide(predicate).captures;
}

}  // namespace tolvo
