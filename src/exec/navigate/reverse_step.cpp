// Reverse resolution ('<--'): from a node to the nodes that refer to it, through one named
// property, any property, or the references the source declares, among the nodes of a scope or
// the whole arbor. An empty answer where nothing in reach could point at the node's container
// is refused rather than shown as "nothing refers here".

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/syntax/operand_utils.h"
#include "exec/navigate/memo.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_tests.h"
#include "exec/operand/compare.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

enum class Mode { Named, Any, None };

constexpr std::string_view kReverseStepArborClosed =
    "reverse resolution over the whole arbor: this source does not open to the walk \u2014 give the arrow a scope, "
    "'<--(/path/*::y)', or declare the reference in a model";

constexpr std::string_view kReverseStepNoReferences =
    "reverse resolution follows references, and this source defines none (no keys, no reference properties): match "
    "by value instead \u2014 't::id=>(/scope/*::y)' \u2014 or declare the reference in a model "
    "('ref /scope/*::y --> target;')";

std::string no_property_message(bool scoped) {
    std::string text = "reverse resolution with no property named: ";
    text += scoped ? "the scoped nodes declare" : "this source declares";
    return text += " no reference property that can point at this node's container, so there is nothing to read "
                   "\u2014 name the property, '<--(\u2026::y)'";
}

std::string any_property_message(const std::optional<std::string>& label) {
    std::string text =
        "reverse resolution through any property ('::*'): nothing declared on the scoped nodes can refer to this "
        "node's container, so an empty answer would not mean that nothing points here \u2014 name the property, "
        "'<--(\u2026::y)'";
    if (label) text += ", or write the reference label, '<--" + *label + "(\u2026::*)'";
    return text;
}

struct Reverse {
    const StepFinish& f;
    NodeId target;
    Mode mode;
    std::optional<std::string> effective_label;

    const Adapter& adapter() const { return f.adapter; }
    const Axis& axis() const { return f.step.axis; }
    std::optional<std::string_view> step_label() const {
        return axis().label ? std::optional<std::string_view>(*axis().label) : std::nullopt;
    }

    std::vector<std::string> names_of(NodeId node) const {
        switch (mode) {
        case Mode::Named: return {*axis().property};
        case Mode::Any: return adapter().member_names(node);
        case Mode::None: return adapter().reference_properties(node, target);
        }
        return {};
    }

    ArrivedEdge edge(NodeId referrer, const std::string& property) const {
        return ArrivedEdge{adapter().link_label(referrer, property).value_or(property), referrer, target};
    }

    // The referrers a memo table holds for the target, under every label the mode tries.
    std::vector<NodeId> domain_referrers(MemoTable& table) const {
        std::vector<std::optional<std::string_view>> labels;
        if (axis().label) {
            labels.push_back(*axis().label);
        } else {
            labels.push_back(std::nullopt);
            if (mode != Mode::Any && effective_label) labels.push_back(*effective_label);
        }
        std::string key;
        ReferrerSource source = ReferrerSource::NamedProperty;
        switch (mode) {
        case Mode::Named: key = *axis().property; break;
        case Mode::Any:
            key = std::string("\0any", 4);
            source = ReferrerSource::AnyMember;
            break;
        case Mode::None:
            key = default_reference_key(adapter(), target);
            source = ReferrerSource::DefaultReference;
            break;
        }
        ScopePositions positions;
        for (const std::optional<std::string_view>& label : labels) {
            ScopePositions found = memo_referrer_positions(adapter(), table, key, source, label, target);
            positions.insert(positions.end(), found.begin(), found.end());
        }
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        return memo_nodes_at(table, positions);
    }

    bool can_refer_to_container(const std::vector<NodeId>& nodes) const {
        for (NodeId node : nodes) {
            if (node == target) continue;
            if (mode == Mode::None ? !adapter().reference_properties(node, target).empty()
                                   : adapter().reference_presence(node, target) == true)
                return true;
        }
        return false;
    }

    std::vector<NodeId> scope_nodes_from_root(std::span<const PathItem> steps) const {
        return eval_path_nodes(steps, adapter(), adapter().root(), f.context.query_state, f.context.bound_nodes,
                               f.context.scope, f.marks, f.registers);
    }

    // Whether anything in reach can point at the target's container, so that no referrer means
    // that nothing refers.
    bool container_verdict(MemoTable* table, const std::vector<NodeId>& candidates) const {
        const std::pair<bool, NodeId> key{mode == Mode::Any,
                                          adapter().parent(target).value_or(std::numeric_limits<NodeId>::max())};
        if (table)
            if (auto stored = table->container_checks.find(key); stored != table->container_checks.end())
                return stored->second;
        bool verdict = can_refer_to_container(table ? *table->scope_nodes : candidates);
        if (!verdict && axis().scope) {
            const std::vector<NodeId> fresh = scope_nodes_from_root(*axis().scope);
            verdict = can_refer_to_container(fresh);
            if (!verdict && fresh.empty() && !axis().scope->empty()) {
                const std::span<const PathItem> scope(*axis().scope);
                bool any_yes = false;
                bool any_no = false;
                for (NodeId container : scope_nodes_from_root(scope.first(scope.size() - 1))) {
                    std::optional<bool> presence = adapter().reference_presence(container, target);
                    any_yes = any_yes || presence == true;
                    any_no = any_no || presence == false;
                }
                verdict = any_yes || !any_no;
            }
        }
        if (table) table->container_checks.emplace(key, verdict);
        return verdict;
    }

    std::optional<std::string> referring_property(NodeId candidate) const {
        for (std::string& name : names_of(candidate)) {
            if (adapter().resolve(candidate, name, step_label()) == target) return std::move(name);
            if (axis().label || mode == Mode::Any) continue;
            const std::optional<std::string_view> hint =
                effective_label ? std::optional<std::string_view>(*effective_label) : std::nullopt;
            if (adapter().resolve(candidate, name, hint) == target) return std::move(name);
        }
        return std::nullopt;
    }

    void adapter_road(const std::vector<NodeId>& answered) const {
        std::vector<StepCandidate> items;
        for (NodeId referrer : answered) {
            if (!candidate_matches_step_test(adapter(), referrer, f.step)) continue;
            std::string property;
            if (mode == Mode::Named) {
                property = *axis().property;
            } else {
                std::vector<std::string> names = adapter().reference_properties(referrer, target);
                property = names.empty() ? std::string("ref") : std::move(names.front());
            }
            items.push_back({referrer, 0, edge(referrer, property)});
        }
        f(std::move(items));
    }

    void run() const {
        const Axis& a = axis();
        std::optional<std::vector<NodeId>> scoped_answer;
        if (a.scope && mode == Mode::Named)
            scoped_answer = adapter().resolve_text(unparse_path(*a.scope), *a.property, step_label(), target);

        std::shared_ptr<MemoTable> table;
        std::vector<NodeId> candidates;
        if (!a.scope) {
            const std::optional<std::string_view> property =
                mode == Mode::Named ? std::optional<std::string_view>(*a.property) : std::nullopt;
            std::optional<std::vector<NodeId>> answered = adapter().referrers(target, property, step_label());
            if (answered && mode != Mode::Any) return adapter_road(*answered);
            if (!adapter().walks_for_references()) return record_run_error(std::string(kReverseStepArborClosed));
            table = memo_table_for_arbor(adapter());
            candidates = domain_referrers(*table);
        } else if (scoped_answer) {
            candidates = std::move(*scoped_answer);
        } else {
            const std::string text = unparse_path(*a.scope);
            auto evaluate = eval_root_path_node_ids(adapter(), *a.scope, f.context, f.marks, f.registers);
            if (is_literal_text(text)) {
                table = memo_table_for_scope(adapter(), text, evaluate);
                candidates = domain_referrers(*table);
            } else {
                candidates = evaluate();
            }
        }

        if (!adapter().declares_references()) return record_run_error(std::string(kReverseStepNoReferences));
        if ((mode == Mode::None || (mode == Mode::Any && !a.label)) && !container_verdict(table.get(), candidates))
            return record_run_error(mode == Mode::Any ? any_property_message(effective_label)
                                                      : no_property_message(a.scope.has_value()));

        std::vector<StepCandidate> items;
        for (NodeId candidate : candidates) {
            if (candidate == target) continue;
            std::optional<std::string> property = referring_property(candidate);
            if (!property || !candidate_matches_step_test(adapter(), candidate, f.step)) continue;
            items.push_back({candidate, 0, edge(candidate, *property)});
        }
        f(std::move(items));
    }
};

}  // namespace

void eval_reverse_step(const StepFinish& finish, NodeId node) {
    const Axis& axis = finish.step.axis;
    const Mode mode = axis.property_any ? Mode::Any : axis.property ? Mode::Named : Mode::None;
    std::optional<std::string> effective = axis.label ? axis.label : finish.adapter.reference_label(node);
    Reverse{finish, node, mode, std::move(effective)}.run();
}

}  // namespace tolvo
