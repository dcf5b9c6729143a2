#include "translate/xpath/compare.h"

#include "translate/query_tree.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <limits>

namespace tolvo {

namespace {

using OperandKind = XpathOperand::Kind;

// The texts XPath reads as a number: blanks, an optional minus, digits with
// an optional fraction (and an exponent, as libxml2 also reads), blanks.
// The query language reads more ("+5", "1,000", "inf"), so a numeric test
// holds only where the text matches this too.
constexpr std::string_view numeric_text_pattern =
    "(/^[ \\t\\n\\r]*-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][-+]?[0-9]+)?[ \\t\\n\\r]*$/)";

constexpr std::string_view mixed_content =
    "text() of an element with child elements (XPath gives each text node, Tolvo reads the text of an element "
    "whole)";

bool is_xpath_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// XPath's number() of a text: NaN unless the whole text, blanks aside,
// matches the number pattern.
double number_of_text(std::string_view text) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_xpath_blank(text[begin])) ++begin;
    while (end > begin && is_xpath_blank(text[end - 1])) --end;
    const std::string_view t = text.substr(begin, end - begin);
    std::size_t i = t.starts_with('-') ? 1 : 0;
    const std::size_t whole = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    bool digits = i > whole;
    if (i < t.size() && t[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < t.size() && is_digit(t[i])) ++i;
        digits = digits || i > fraction;
    }
    if (!digits) return nan;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t exponent = i;
        while (i < t.size() && is_digit(t[i])) ++i;
        if (i == exponent) return nan;
    }
    if (i != t.size()) return nan;
    double value = 0;
    // from_chars reads no "+" but every other form above; past the range of
    // a double it leaves the value to the caller.
    std::string plain(t);
    const std::size_t e = plain.find_first_of("eE");
    if (e != std::string::npos && plain[e + 1] == '+') plain.erase(e + 1, 1);
    const auto [stop, status] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (status == std::errc::result_out_of_range) {
        const bool tiny = e != std::string::npos && plain[e + 1] == '-';
        const double size = tiny ? 0.0 : HUGE_VAL;
        return plain.starts_with('-') ? -size : size;
    }
    return stop == plain.data() + plain.size() ? value : nan;
}

double number_of(const XpathOperand& literal) {
    return number_of_text(literal.text);
}

bool is_literal(const XpathOperand& operand) {
    return operand.kind == OperandKind::Number || operand.kind == OperandKind::String;
}

// XPath's answer for two literals, known before anything is read.
bool literals_compared(const XpathOperand& left, std::string_view op, const XpathOperand& right) {
    if (op == "=" || op == "!=") {
        const bool equal = left.kind == OperandKind::Number || right.kind == OperandKind::Number
                               ? number_of(left) == number_of(right)
                               : left.text == right.text;
        return equal == (op == "=");
    }
    const double a = number_of(left), b = number_of(right);
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    return a >= b;
}

// The operator with its sides swapped: 1 < x is x > 1.
std::string_view mirrored(std::string_view op) {
    if (op == "<") return ">";
    if (op == "<=") return ">=";
    if (op == ">") return "<";
    if (op == ">=") return "<=";
    return op;
}

CompareOp compare_op(std::string_view op) {
    if (op == "=") return CompareOp::Eq;
    if (op == "!=") return CompareOp::Ne;
    if (op == "<") return CompareOp::Lt;
    if (op == "<=") return CompareOp::Le;
    if (op == ">") return CompareOp::Gt;
    return CompareOp::Ge;
}

// A test of one node's value (the operand reading it); `or_missing` when it
// may hold where an attribute is absent (read as null), which XPath's
// node-set never holds.
struct ValueTest {
    std::function<Translated<Condition>(const Expr&)> test;
    bool or_missing = false;
};

// The value a node of the set gives: its text, or the attribute's value.
Translated<Expr> value_read(const XpathOperand& nodes) {
    return operand_of(nodes.attribute ? "::" + *nodes.attribute : std::string("::"));
}

// The value passes XPath's number pattern.
Translated<Condition> reads_as_number(const Expr& value) {
    return compared_with(value, "== " + std::string(numeric_text_pattern));
}

Translated<Condition> is_present(const Expr& value) {
    return comparison(value, CompareOp::Ne, Expr::literal(Value::null()));
}

// The element's text, one text node, passes `inner` (none: is not empty);
// an element with child elements stops the run.
Translated<Condition> text_node_guard(std::optional<Condition> inner) {
    auto guard = condition_of("( /* ? \"${null:?" + std::string(mixed_content) + "}\" : :: != \"\")");
    if (!guard || !inner) return guard;
    return all_of(std::move(*guard), std::move(*inner));
}

// Some node of the set has a value passing `test` (none: some node is there).
Translated<Condition> some(const XpathOperand& nodes, const ValueTest* test) {
    auto value = value_read(nodes);
    if (!value) return std::unexpected(value.error());
    std::optional<Condition> inner;
    if (test) {
        auto tested = test->test(*value);
        if (!tested) return tested;
        inner = std::move(*tested);
    }
    if (nodes.attribute && (!test || test->or_missing)) {
        auto present = is_present(*value);
        if (!present) return present;
        inner = inner ? all_of(std::move(*present), std::move(*inner)) : std::move(*present);
    }
    if (nodes.text_node) {
        auto guarded = text_node_guard(std::move(inner));
        if (!guarded) return guarded;
        inner = std::move(*guarded);
    }
    if (nodes.path.empty()) return inner ? std::move(*inner) : truth(true);
    std::vector<PathItem> path = nodes.path;
    if (inner) add_predicate(path, Predicate{std::move(*inner)});
    return holds(Expr{PathExpr{Branch{std::nullopt, PathAnchor{}, std::move(path)}}});
}

// A value that passes the number pattern and then compares as a number.
ValueTest numeric(std::string_view op, std::string number) {
    const CompareOp compared = compare_op(op);
    return {[compared, number](const Expr& v) -> Translated<Condition> {
                auto pattern = reads_as_number(v);
                auto n = operand_of(number);
                if (!pattern) return pattern;
                if (!n) return std::unexpected(n.error());
                if (compared == CompareOp::Ne)
                    return any_of(negation(std::move(*pattern)), comparison(v, CompareOp::Ne, std::move(*n)));
                return all_of(std::move(*pattern), comparison(v, compared, std::move(*n)));
            },
            op == "!="};
}

Translated<Condition> nodes_with_literal(const XpathOperand& nodes, std::string_view op,
                                         const XpathOperand& literal) {
    if ((op == "=" || op == "!=") && literal.kind == OperandKind::String) {
        const ValueTest test{[op = std::string(op), text = literal.text](const Expr& v) -> Translated<Condition> {
                                 return compared_with(v, (op == "=" ? "== " : "!== ") + literal_text(text));
                             },
                             op == "!="};
        return some(nodes, &test);
    }
    std::string number = literal.text;
    if (literal.kind == OperandKind::String) {
        // An order compares numbers: a text that reads as none is NaN, which no number passes.
        const double read = number_of(literal);
        if (std::isnan(read)) return truth(false);
        if (std::isinf(read))
            return std::unexpected(TranslateError::unsupported(
                "the literal '" + literal.text + "' compared as a number (it reads as infinite)", literal.offset));
        number = written_number(read);
    }
    const ValueTest test = numeric(op, number);
    return some(nodes, &test);
}

// A value marked so that it compares as a text, never as a number.
Translated<Expr> marked(const Expr& value) {
    return Expr{InterpExpr{{InterpPiece{InterpPieceKind::Text, "x", {}, std::nullopt, {}},
                            InterpPiece{InterpPieceKind::Value, {}, value, std::nullopt, {}}}}};
}

// Two node-sets: every pair of their nodes is compared, which the query
// writes only where each side is one value of the candidate itself.
Translated<Condition> nodes_with_nodes(const XpathOperand& left, std::string_view op, const XpathOperand& right) {
    if (!left.path.empty() || !right.path.empty())
        return std::unexpected(TranslateError::unsupported(
            "a comparison of two node-sets where one is a path (XPath compares every pair of their nodes)",
            left.offset));
    const CompareOp compared = compare_op(op);
    const ValueTest outer{[&](const Expr& a) -> Translated<Condition> {
                              const ValueTest inner{[&](const Expr& b) -> Translated<Condition> {
                                                        if (compared == CompareOp::Eq || compared == CompareOp::Ne) {
                                                            auto x = marked(a);
                                                            auto y = marked(b);
                                                            if (!x) return std::unexpected(x.error());
                                                            if (!y) return std::unexpected(y.error());
                                                            return comparison(std::move(*x), compared, std::move(*y));
                                                        }
                                                        auto first = reads_as_number(a);
                                                        auto second = reads_as_number(b);
                                                        if (!first) return first;
                                                        if (!second) return second;
                                                        return all_of(all_of(std::move(*first), std::move(*second)),
                                                                      comparison(a, compared, b));
                                                    },
                                                    true};
                              return some(right, &inner);
                          },
                          true};
    return some(left, &outer);
}

}  // namespace

Translated<Condition> xpath_text_node_guard() { return text_node_guard(std::nullopt); }

Translated<std::vector<Stage>> xpath_sum_stages() {
    // XPath sums numbers: a text that reads as none makes the sum NaN, and
    // no node at all makes it 0.
    return stages_of("| ($_ == " + std::string(numeric_text_pattern) + " ? $_ + 0 : 0 div 0) @| sum | ($_ ?? 0)");
}

Translated<Condition> xpath_truth(const XpathOperand& operand) {
    switch (operand.kind) {
        case OperandKind::Nodes: return some(operand, nullptr);
        case OperandKind::Number: {
            const double value = number_of(operand);
            return truth(value != 0 && !std::isnan(value));
        }
        case OperandKind::String: return truth(!operand.text.empty());
        case OperandKind::Boolean: return operand.condition;
    }
    return operand.condition;
}

Translated<Condition> xpath_comparison(const XpathOperand& left, std::string_view op, const XpathOperand& right) {
    if (left.kind == OperandKind::Boolean || right.kind == OperandKind::Boolean)
        return std::unexpected(TranslateError::unsupported(
            "a comparison with a boolean (not(), contains(), starts-with() or a parenthesised expression)",
            left.offset));
    if (is_literal(left) && is_literal(right)) return truth(literals_compared(left, op, right));
    if (is_literal(left)) return nodes_with_literal(right, mirrored(op), left);
    if (is_literal(right)) return nodes_with_literal(left, op, right);
    return nodes_with_nodes(left, op, right);
}

Translated<Condition> xpath_string_test(std::string_view function, const XpathOperand& subject,
                                        const XpathOperand& needle) {
    const std::string name(function);
    if (needle.kind != OperandKind::String)
        return std::unexpected(TranslateError::unsupported(
            name + "() with a second argument that is not a string literal"));
    if (needle.text.empty()) return truth(true);
    if (subject.kind == OperandKind::String) {
        const bool holds = function == "contains" ? subject.text.find(needle.text) != std::string::npos
                                                  : subject.text.starts_with(needle.text);
        return truth(holds);
    }
    if (subject.kind != OperandKind::Nodes)
        return std::unexpected(TranslateError::unsupported(
            name + "() of a " + (subject.kind == OperandKind::Number ? "number" : "boolean")));
    // XPath reads the text of the first node of the set.
    if (subject.steps > 1)
        return std::unexpected(TranslateError::unsupported(
            name + "() of a path of several steps (XPath reads the first node's text)"));
    XpathOperand first = subject;
    if (!first.path.empty()) {
        // The first node that has the attribute or the text node.
        auto present = some(subject, nullptr);
        if (!present) return present;
        const PathExpr* nodes = present->as<ValueCond>()->expr.as<PathExpr>();
        first.path = nodes->branch.steps;
        add_predicate(first.path, Predicate{std::int64_t{1}});
        first.text_node = false;
    }
    const std::string glob = (function == "contains" ? "*" : "") + literal_text(needle.text) + "*";
    const ValueTest test{[&](const Expr& v) -> Translated<Condition> {
                             return compared_with(v, "== " + glob);
                         },
                         false};
    return some(first, &test);
}

}  // namespace tolvo
