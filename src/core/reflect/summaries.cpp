#include "core/reflect/summaries.h"

#include "core/reflect/builders.h"

namespace tolvo {

namespace {

// The text of the node's first property of that name, when it is a text.
const std::string* first_text(const QueryNode& node, std::string_view property) {
    for (const auto& [name, value] : node.properties)
        if (name == property) return value.if_text();
    return nullptr;
}

// The register a "recall" node reads by name or number: the text after "$.".
const std::string* recalled_text(const QueryNode& node, std::string& rest) {
    const std::string* ref = first_text(node, "ref");
    if (!ref || ref->size() <= 2 || ref->compare(0, 2, "$.") != 0) return nullptr;
    rest = ref->substr(2);
    return &rest;
}

}  // namespace

RegisterUsage register_usage(const std::vector<QueryNode>& nodes) {
    RegisterUsage usage;
    for (const QueryNode& node : nodes) {
        if (!node.name) continue;
        const std::string& kind = *node.name;
        if (kind == "push" || kind == "expr-push") {
            if (const std::string* name = first_text(node, "name")) ++usage.pushed[*name];
        } else if (kind == "recall") {
            std::string rest;
            if (recalled_text(node, rest)) ++usage.recalled[rest];
        }
    }
    return usage;
}

RegisterUsage register_usage_of_query(const Query& query) {
    TolvoTree scratch;
    reflect_query(scratch, query, 0);
    return register_usage(scratch.nodes);
}

RegisterUsage register_usage_of_expr(const Expr& expr) {
    TolvoTree scratch;
    reflect_expr(scratch, expr, 0);
    return register_usage(scratch.nodes);
}

RegisterUsage register_usage_of_stages(const std::vector<Stage>& stages) {
    TolvoTree scratch;
    for (const Stage& stage : stages) reflect_stage(scratch, stage, 0);
    return register_usage(scratch.nodes);
}

MentionedNames mentioned_names(const Expr& expr) {
    TolvoTree scratch;
    reflect_expr(scratch, expr, 0);
    MentionedNames names;
    for (const QueryNode& node : scratch.nodes) {
        if (!node.name) continue;
        const std::string& kind = *node.name;
        const std::string* name = nullptr;
        std::string rest;
        if (kind == "step")
            name = first_text(node, "matcher");
        else if (kind == "push" || kind == "expr-push" || kind == "subcontext")
            name = first_text(node, "name");
        else if (kind == "recall")
            name = recalled_text(node, rest);
        else if (kind == "literal")
            name = first_text(node, "value");
        if (name) names.insert(*name);
    }
    return names;
}

}  // namespace tolvo
