#pragma once
// XPath's comparisons, string tests and truth values written as conditions
// of the query language. A node-set holds when some node of it does; each
// side converts as XPath converts it (a string literal compares as text, a
// number as a number, an order as numbers on both sides), and a text()
// where the element has child elements stops the run by name, since the
// query reads an element's text whole.

#include "core/syntax/ast.h"
#include "translate/translation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo {

// An operand of a predicate expression, typed as XPath types it.
struct XpathOperand {
    enum class Kind { Nodes, Number, String, Boolean };
    Kind kind = Kind::Nodes;
    // Number: as written; String: the literal's characters.
    std::string text;
    // Nodes: the steps from the candidate to the nodes, none for the candidate itself.
    std::vector<PathItem> path;
    Condition condition;                   // Boolean
    std::size_t steps = 0;                 // Nodes: the steps of the path
    std::optional<std::string> attribute;  // Nodes: the attribute read on each node, written as a property name
    bool text_node = false;                // Nodes: text() of each node
    std::size_t offset = 0;                // where the operand begins in the expression, in characters

    // A literal: the kind and its text alone.
    static XpathOperand of(Kind kind, std::string text) {
        XpathOperand operand;
        operand.kind = kind;
        operand.text = std::move(text);
        return operand;
    }
    static XpathOperand boolean(Condition condition) {
        XpathOperand operand;
        operand.kind = Kind::Boolean;
        operand.condition = std::move(condition);
        return operand;
    }
};

// The condition that keeps an element whose text() is the one text node
// its text reads as, and stops the run on an element with child elements.
Translated<Condition> xpath_text_node_guard();

// The stages that sum a stream of `::` values as XPath's sum() does.
Translated<std::vector<Stage>> xpath_sum_stages();

// XPath's boolean() of the operand.
Translated<Condition> xpath_truth(const XpathOperand& operand);

// left op right, op one of = != < <= > >=. A refusal names the offset of
// the comparison (its left operand), or of the literal it cannot read.
Translated<Condition> xpath_comparison(const XpathOperand& left, std::string_view op, const XpathOperand& right);

// contains(subject, needle) or starts-with(subject, needle), the needle a
// string literal; a refusal carries no offset, the caller's call gives it.
Translated<Condition> xpath_string_test(std::string_view function, const XpathOperand& subject,
                                        const XpathOperand& needle);

}  // namespace tolvo
