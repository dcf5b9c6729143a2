// Reference resolution ('-->'): from a node to the node its reference names, inside the source
// or, through a locator, in another open document. Value match ('=>'): from a node to the nodes
// of a scope (or the whole arbor) whose property holds a value equal to the node's.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/syntax/operand_utils.h"
#include "exec/navigate/memo.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_tests.h"
#include "exec/operand/compare.h"
#include "exec/operand/operand.h"
#include "exec/run/document_reference.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

constexpr std::string_view kNoReferences =
    "resolution follows references, and this source defines none (no keys, no reference properties): match by "
    "value instead \u2014 '::a=>(/scope/*::b)' \u2014 or declare the reference in a model "
    "('ref /scope/*::a --> target;')";

constexpr std::string_view kArborClosed =
    "value match over the whole arbor: this source does not open to the walk \u2014 give the match a scope, "
    "'=>(/path/*::b)'";

std::string needs_label_message(std::string_view property) {
    std::string text = "'::";
    text += property;
    text += "-->' needs a reference label here: the property declares no target, so name the container it points "
            "into \u2014 '::";
    text += property;
    return text += "-->target'";
}

// The one node a reference leads to: inside the source, else through a locator.
std::optional<NodeId> reference_target(const Adapter& adapter, NodeId node, const std::string& property,
                                       std::optional<std::string_view> label) {
    if (std::optional<NodeId> inside = adapter.resolve(node, property, label)) return inside;
    std::optional<ExternalReference> outside = adapter.resolve_all(node, property, label);
    if (!outside) return std::nullopt;
    DocumentReference located = resolve_document_reference(adapter, outside->first, node);
    if (std::string* unresolved = std::get_if<std::string>(&located)) {
        note_unresolved_reference(std::move(*unresolved));
        return std::nullopt;
    }
    const NodeId* found = std::get_if<NodeId>(&located);
    if (!found) return std::nullopt;
    if (outside->second)
        if (std::optional<NodeId> fragment = adapter.node_at_pointer(*found, *outside->second)) return fragment;
    return *found;
}

// Two values match when equal by the comparison of '=', and two lists when equal element by
// element.
bool values_match(const Value& left, const Value& right, const UnitReader& reader) {
    if (left.is_list() && right.is_list()) return compare_collections(left, CompareOp::Eq, right, reader);
    return eval_comparison(left, right, reader);
}

std::vector<NodeId> value_candidates(const StepFinish& f, const Value& sought) {
    const Adapter& adapter = f.adapter;
    const Axis& axis = f.step.axis;
    if (!axis.scope) {
        if (!adapter.walks_for_references()) {
            record_run_error(std::string(kArborClosed));
            return {};
        }
        return memo_value_candidates(adapter, *memo_table_for_arbor(adapter), axis.target, sought);
    }
    const std::string text = unparse_path(*axis.scope);
    if (std::optional<std::vector<NodeId>> answered = adapter.find_by_value(text, axis.target, sought))
        return std::move(*answered);
    auto evaluate = eval_root_path_node_ids(adapter, *axis.scope, f.context, f.marks, f.registers);
    if (!is_literal_text(text)) return evaluate();
    return memo_value_candidates(adapter, *memo_table_for_scope(adapter, text, evaluate), axis.target, sought);
}

}  // namespace

std::optional<ReferenceStepEnd> reference_step_end(const Adapter& adapter, NodeId node, const Step& step) {
    const Axis& axis = step.axis;
    if (!adapter.declares_references()) {
        record_run_error(std::string(kNoReferences));
        return std::nullopt;
    }
    std::optional<std::string> property = axis.property ? axis.property : adapter.reference_property(node);
    if (!property) return std::nullopt;
    if (!axis.label && adapter.is_plain_property(node, *property)) {
        record_run_error(needs_label_message(*property));
        return std::nullopt;
    }
    std::optional<NodeId> target = reference_target(adapter, node, *property, axis.label);
    if (!target || !candidate_matches_step_test(adapter, *target, step)) return std::nullopt;
    return ReferenceStepEnd{*target, std::move(*property)};
}

void eval_resolve_step(const StepFinish& finish, NodeId node) {
    std::vector<StepCandidate> candidates;
    if (std::optional<ReferenceStepEnd> end = reference_step_end(finish.adapter, node, finish.step)) {
        std::string label = finish.adapter.link_label(node, end->property).value_or(end->property);
        candidates.push_back({end->target, 0, ArrivedEdge{std::move(label), node, end->target}});
    }
    finish(std::move(candidates));
}

void eval_value_match_step(const StepFinish& finish, NodeId node) {
    const Adapter& adapter = finish.adapter;
    const Axis& axis = finish.step.axis;
    std::optional<Value> sought = adapter.property(node, axis.property.value_or(std::string()));
    if (!sought) return;
    const UnitReader reader = adapter_unit_reader(adapter);
    const std::string label = axis.property.value_or(std::string()) + "=" + axis.target;
    std::vector<StepCandidate> candidates;
    for (NodeId candidate : value_candidates(finish, *sought)) {
        std::optional<Value> value = adapter.property(candidate, axis.target);
        if (!value || !values_match(*sought, *value, reader)) continue;
        if (!candidate_matches_step_test(adapter, candidate, finish.step)) continue;
        candidates.push_back({candidate, 0, ArrivedEdge{label, node, candidate}});
    }
    finish(std::move(candidates));
}

}  // namespace tolvo
