#include "translate/xpath/compare.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace tolvo {

namespace {

using OperandKind = XpathOperand::Kind;

// The texts XPath reads as a number: blanks, an optional minus, digits with
// an optional fraction (and an exponent, as libxml2 also reads), blanks.
// The query language reads more ("+5", "1,000", "inf"), so a numeric test
// holds only where the text matches this too.
constexpr std::string_view number_pattern =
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

std::string truth(bool holds) { return holds ? "true" : "false"; }

// XPath's answer for two literals, known before anything is read.
std::string literals_compared(const XpathOperand& left, std::string_view op, const XpathOperand& right) {
    if (op == "=" || op == "!=") {
        const bool equal = left.kind == OperandKind::Number || right.kind == OperandKind::Number
                               ? number_of(left) == number_of(right)
                               : left.text == right.text;
        return truth(equal == (op == "="));
    }
    const double a = number_of(left), b = number_of(right);
    if (op == "<") return truth(a < b);
    if (op == "<=") return truth(a <= b);
    if (op == ">") return truth(a > b);
    return truth(a >= b);
}

// The operator with its sides swapped: 1 < x is x > 1.
std::string_view mirrored(std::string_view op) {
    if (op == "<") return ">";
    if (op == "<=") return ">=";
    if (op == ">") return "<";
    if (op == ">=") return "<=";
    return op;
}

// A test of one node's value; `or_missing` when it may hold where an
// attribute is absent (read as null), which XPath's node-set never holds.
struct ValueTest {
    std::function<std::string(const std::string&)> test;
    bool or_missing = false;
};

// The element's text, one text node, passes `inner` (none: is not empty);
// an element with child elements stops the run.
std::string text_node_guard(const std::string& inner) {
    return xpath_group("(", "/* ? \"${null:?" + std::string(mixed_content) + "}\" : :: != \"\"" +
                                (inner.empty() ? "" : " && " + inner));
}

// Some node of the set has a value passing `test` (none: some node is there).
std::string some(const XpathOperand& nodes, const ValueTest* test) {
    const std::string value = nodes.attribute ? "::" + *nodes.attribute : "::";
    std::string inner = test ? test->test(value) : std::string();
    if (nodes.attribute && (!test || test->or_missing))
        inner = value + " != null" + (inner.empty() ? "" : " && " + inner);
    if (nodes.text_node) inner = text_node_guard(inner);
    if (nodes.text.empty()) return inner.empty() ? "true" : inner;
    return nodes.text + (inner.empty() ? "" : "[" + inner + "]");
}

// A value that passes the number pattern and then compares as a number.
ValueTest numeric(std::string_view op, std::string number) {
    if (op == "!=")
        return {[number](const std::string& v) {
                    return "(!(" + v + " == " + std::string(number_pattern) + ") || " + v + " != " + number + ")";
                },
                true};
    return {[op = std::string(op), number](const std::string& v) {
                return v + " == " + std::string(number_pattern) + " && " + v + " " + op + " " + number;
            },
            false};
}

Translated<std::string> nodes_with_literal(const XpathOperand& nodes, std::string_view op,
                                           const XpathOperand& literal) {
    if ((op == "=" || op == "!=") && literal.kind == OperandKind::String) {
        const std::string text = literal_text(literal.text);
        const ValueTest test{[op = std::string(op), text](const std::string& v) {
                                 return v + (op == "=" ? " == " : " !== ") + text;
                             },
                             op == "!="};
        return some(nodes, &test);
    }
    std::string number = literal.text;
    if (literal.kind == OperandKind::String) {
        // An order compares numbers: a text that reads as none is NaN, which no number passes.
        const double read = number_of(literal);
        if (std::isnan(read)) return std::string("false");
        if (std::isinf(read))
            return std::unexpected(TranslateError::unsupported(
                "the literal '" + literal.text + "' compared as a number (it reads as infinite)", literal.offset));
        number = written_number(read);
    }
    const ValueTest test = numeric(op, number);
    return some(nodes, &test);
}

// Two node-sets: every pair of their nodes is compared, which the query
// writes only where each side is one value of the candidate itself.
Translated<std::string> nodes_with_nodes(const XpathOperand& left, std::string_view op, const XpathOperand& right) {
    if (!left.text.empty() || !right.text.empty())
        return std::unexpected(TranslateError::unsupported(
            "a comparison of two node-sets where one is a path (XPath compares every pair of their nodes)",
            left.offset));
    const std::string o(op);
    const ValueTest outer{[&](const std::string& a) {
                              const ValueTest inner{[&](const std::string& b) {
                                                        if (o == "=" || o == "!=")
                                                            // Marked texts compare as texts, never as numbers.
                                                            return "\"x${" + a + "}\" " + o + " \"x${" + b + "}\"";
                                                        return a + " == " + std::string(number_pattern) + " && " + b +
                                                               " == " + std::string(number_pattern) + " && " + a +
                                                               " " + o + " " + b;
                                                    },
                                                    true};
                              return some(right, &inner);
                          },
                          true};
    return some(left, &outer);
}

}  // namespace

std::string xpath_group(std::string_view open, std::string_view inner) {
    return std::string(open.substr(0, open.size() - 1)) + grouped(inner);
}

std::string xpath_text_node_guard() { return text_node_guard(""); }

std::string xpath_number_of(std::string_view value) {
    const std::string v(value);
    return "(" + v + " == " + std::string(number_pattern) + " ? " + v + " + 0 : 0 div 0)";
}

std::string xpath_truth(const XpathOperand& operand) {
    switch (operand.kind) {
        case OperandKind::Nodes: return some(operand, nullptr);
        case OperandKind::Number: {
            const double value = number_of(operand);
            return truth(value != 0 && !std::isnan(value));
        }
        case OperandKind::String: return truth(!operand.text.empty());
        case OperandKind::Boolean: return operand.text;
    }
    return operand.text;
}

Translated<std::string> xpath_comparison(const XpathOperand& left, std::string_view op, const XpathOperand& right) {
    if (left.kind == OperandKind::Boolean || right.kind == OperandKind::Boolean)
        return std::unexpected(TranslateError::unsupported(
            "a comparison with a boolean (not(), contains(), starts-with() or a parenthesised expression)",
            left.offset));
    if (is_literal(left) && is_literal(right)) return literals_compared(left, op, right);
    if (is_literal(left)) return nodes_with_literal(right, mirrored(op), left);
    if (is_literal(right)) return nodes_with_literal(left, op, right);
    return nodes_with_nodes(left, op, right);
}

Translated<std::string> xpath_string_test(std::string_view function, const XpathOperand& subject,
                                          const XpathOperand& needle) {
    const std::string name(function);
    if (needle.kind != OperandKind::String)
        return std::unexpected(TranslateError::unsupported(
            name + "() with a second argument that is not a string literal"));
    if (needle.text.empty()) return std::string("true");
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
    if (!first.text.empty()) {
        // The first node that has the attribute or the text node.
        first.text = some(subject, nullptr) + "[1]";
        first.text_node = false;
    }
    const std::string glob = literal_text(needle.text);
    const ValueTest test{[&](const std::string& v) {
                             return v + " == " + (function == "contains" ? "*" + glob + "*" : glob + "*");
                         },
                         false};
    return some(first, &test);
}

}  // namespace tolvo
