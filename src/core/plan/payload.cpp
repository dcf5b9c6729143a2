// The plan document, written as lusp text line by line.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/plan/plan.h"
#include "core/syntax/unparse.h"

namespace tolvo {

namespace {

// Tabs and line breaks become blanks, so that no value can break a line.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

void line(std::string& out, std::string_view text) {
    out += text;
    out += '\n';
}

void payload_field(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

void int_field(std::string& out, std::string_view key, std::uint64_t value) {
    line(out, "!int");
    payload_field(out, key, std::to_string(value));
}

constexpr std::string_view kOperators[] = {"=", "!=", "<", "<=", ">", ">=", "*="};
constexpr std::string_view kAxes[] = {"child", "descendant", "walk"};
constexpr std::string_view kLatencies[] = {"memory", "local", "remote"};
constexpr std::string_view kConfidences[] = {"guess", "bound", "exact"};

void write_estimate_lines(std::string& out, const Estimate& e) {
    int_field(out, "nodes-min", e.nodes.first);
    if (e.nodes.second != kUnbounded) int_field(out, "nodes-max", e.nodes.second);
    if (e.bytes) {
        int_field(out, "bytes-min", e.bytes->first);
        if (e.bytes->second != kUnbounded) int_field(out, "bytes-max", e.bytes->second);
    }
    if (e.requests) int_field(out, "requests", *e.requests);
    payload_field(out, "latency", kLatencies[static_cast<std::size_t>(e.latency)]);
    payload_field(out, "confidence", kConfidences[static_cast<std::size_t>(e.confidence)]);
}

void write_step(std::string& out, const StepPlan& step, std::string_view label, std::size_t index, bool anchored) {
    line(out, "[/plan/@steps]");
    payload_field(out, "branch", one_line(label));
    int_field(out, "step", index);
    payload_field(out, "anchored", anchored ? "true" : "false");
    payload_field(out, "axis", kAxes[std::min<std::size_t>(step.axis, kPlanWalk)]);
    if (step.name) payload_field(out, "name", one_line(*step.name));
    if (step.scope) {
        std::string scope = "/";
        const std::span<const std::string> names = step.scope->view();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) scope += '/';
            scope += names[i];
        }
        payload_field(out, "scope", one_line(scope));
    }
    for (const std::string& trait : step.traits) payload_field(out, "trait", one_line(trait));
    std::uint64_t residual = 0;
    for (std::size_t i = 0; i < step.conjuncts.size(); ++i) {
        const Conjunct& c = step.conjuncts[i];
        std::string_view status = "unknown";
        if (step.pushed && i < step.pushed->size()) status = (*step.pushed)[i] ? "pushed" : "residual";
        std::string text = "::" + c.property + " " + std::string(kOperators[c.op < 7 ? c.op : 0]) + " " +
                           unparse_value(c.value) + " (" + std::string(status) + ")";
        payload_field(out, "conjunct", one_line(text));
    }
    if (step.pushed) {
        for (bool pushed : *step.pushed)
            if (!pushed) ++residual;
    } else {
        residual = step.conjuncts.size();
    }
    if (step.predicates > step.conjuncts.size()) residual += step.predicates - step.conjuncts.size();
    int_field(out, "residual", residual);
    if (step.estimate) write_estimate_lines(out, *step.estimate);
}

std::size_t write_plan_steps(std::string& out, const Plan& plan, const std::string& prefix) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < plan.nested.size(); ++i)
        count += write_plan_steps(out, plan.nested[i], prefix + std::to_string(i) + ".");
    for (std::size_t j = 0; j < plan.branches.size(); ++j) {
        const BranchPlan& branch = plan.branches[j];
        const std::string label = prefix + std::to_string(j);
        for (std::size_t k = 0; k < branch.steps.size(); ++k) write_step(out, branch.steps[k], label, k, branch.anchored);
        count += branch.steps.size();
    }
    return count;
}

}  // namespace

std::string write_plan_payload(const Plan& plan, std::string_view query) {
    std::string out;
    line(out, ".!lusp");
    line(out, ".!verbatim");
    line(out, "");
    line(out, "# tolvo/plan payload \u2014 engine-emitted.");
    line(out, "(/meta)");
    payload_field(out, "contract", "tolvo/plan");
    payload_field(out, "version", "1");
    payload_field(out, "query", one_line(query));
    line(out, "()");
    line(out, "");
    if (write_plan_steps(out, plan, "") != 0) {
        line(out, "[]");
        line(out, "");
    }
    if (std::optional<Estimate> e = estimate_plan(plan)) {
        line(out, "(/plan/estimate)");
        write_estimate_lines(out, *e);
        line(out, "()");
    }
    return out;
}

}  // namespace tolvo
