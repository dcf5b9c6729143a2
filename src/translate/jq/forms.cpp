#include "translate/jq/forms.h"

#include "translate/query_tree.h"

#include <algorithm>
#include <utility>

namespace tolvo {

namespace {

// The stream's texts gathered into one JSON array, read back as a list.
constexpr std::string_view gathered = R"(@| join(",") | "[${$_}]" | decode(json))";

constexpr std::string_view jq_types[] = {"null", "boolean", "number", "string", "array", "object"};

bool allows(const JqTypeRule& rule, std::string_view type) {
    return std::find(rule.allowed.begin(), rule.allowed.end(), type) != rule.allowed.end();
}

JqSteps with(JqSteps steps, const JqSteps& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

std::vector<Stage> with(std::vector<Stage> stages, std::vector<Stage> more) {
    for (Stage& stage : more) stages.push_back(std::move(stage));
    return stages;
}

Expr value_at(const JqSteps& path) { return node_at(path, property()); }

// The node's JSON text; "null" where the path reaches nothing.
Stage node_json(const JqSteps& rest) {
    if (rest.empty()) return jq_fixed_stages("| json").front();
    return value_stage(coalesced(piped(node_at(rest), jq_fixed_stages("| json")), text_literal("null")));
}

// "c1 ? a1 : c2 ? a2 : ... : otherwise" of the arms in order.
Expr chain(std::vector<std::pair<Condition, Expr>> arms, Expr otherwise) {
    for (auto arm = arms.rbegin(); arm != arms.rend(); ++arm)
        otherwise = chosen(std::move(arm->first), std::move(arm->second), std::move(otherwise));
    return otherwise;
}

// jq's order of values at `rest` of each node: a rank by type, then the
// value within it (texts by code point, never as the numbers they may
// spell; arrays and objects by their JSON text); a missing value orders as null.
std::vector<CommandArg> jq_order_keys(const JqSteps& rest) {
    const Expr t = rest.empty() ? jq_item_type() : jq_type_of(rest);
    const Expr v = value_at(rest);
    // Arrays and objects by their JSON text: two that differ never tie.
    Expr j = rest.empty() ? operand_of("\"j${json}\"").value_or(jq_raise("an unread order key"))
                          : interpolated({text_piece("j"), value_piece(piped(node_at(rest), jq_fixed_stages("| json")))});
    Expr rank = chain({{jq_is(t, "null"), integer_literal(0)},
                       {jq_is(t, "boolean"),
                        chosen(comparison(v, CompareOp::Eq, bool_literal(true)), integer_literal(2), integer_literal(1))},
                       {jq_is(t, "number"), integer_literal(3)},
                       {jq_is(t, "string"), integer_literal(4)},
                       {jq_is(t, "array"), integer_literal(5)}},
                      integer_literal(6));
    Expr within = chain({{jq_is(t, "string"), interpolated({text_piece("s"), value_piece(v)})},
                         {jq_is(t, "number"), v},
                         {jq_is(t, "array"), j},
                         {jq_is(t, "object"), j}},
                        integer_literal(0));
    return {argument(std::move(rank)), argument(std::move(within))};
}

}  // namespace

JqSteps jq_each_of(JqSteps steps) {
    steps.push_back({any_child()});
    return steps;
}

Expr jq_stream_value(JqStream stream, std::vector<Stage> more) {
    std::vector<Stage> stages = with(std::move(stream.stages), std::move(more));
    Expr nodes = node_at(std::move(stream.nodes));
    if (stages.empty()) return nodes;
    return piped(std::move(nodes), std::move(stages));
}

std::vector<Stage> jq_fixed_stages(std::string_view text) {
    auto stages = stages_of(text);
    // A fixed text the query reads otherwise fails the run rather than answer.
    if (!stages) return {value_stage(jq_raise("a fixed piece of the translation reads as no query"))};
    return std::move(*stages);
}

JqSteps jq_fixed_steps(std::string_view text) {
    auto steps = steps_of(text);
    if (!steps) return {{tested({{any_child()}}, {holds(jq_raise("a fixed step of the translation reads as no query"))})}};
    return std::move(*steps);
}

Expr jq_raise(std::string message) { return failure(std::move(message)); }

Condition jq_is(const Expr& type, std::string_view name) { return comparison(type, CompareOp::Eq, text_literal(name)); }

Condition jq_raise_unless(const Expr& type, const JqTypeRule& rule) {
    // Each type jq raises for fails with its own message; any type jq does
    // not know passes. The allowed types are tested first: most values pass there.
    Condition out = jq_type_in(type, rule);
    for (std::string_view name : jq_types) {
        if (allows(rule, name)) continue;
        out = any_of(std::move(out), all_of(jq_is(type, name), holds(jq_raise(rule.message(name)))));
    }
    return any_of(std::move(out), truth(true));
}

Condition jq_type_in(const Expr& type, const JqTypeRule& rule) {
    std::optional<Condition> out;
    for (std::string_view name : rule.allowed)
        out = out ? any_of(std::move(*out), jq_is(type, name)) : jq_is(type, name);
    return out ? std::move(*out) : truth(false);
}

Expr jq_type_of(const JqSteps& path) { return coalesced(node_at(path, adapter_meta("type")), text_literal("null")); }

Expr jq_item_type() { return node_at({}, adapter_meta("type")); }

std::vector<Stage> jq_value_of(const JqSteps& path) {
    if (path.empty()) return jq_fixed_stages("| json | decode(json)");
    return {value_stage(piped(node_at(path), jq_fixed_stages("| json | decode(json)")))};
}

Expr jq_array_of(JqStream elements, const JqSteps& rest) {
    return jq_stream_value(std::move(elements), with({node_json(rest)}, jq_fixed_stages(gathered)));
}

Expr jq_length_of(const JqSteps& path) {
    const Expr type = jq_type_of(path);
    return chain({{jq_is(type, "null"), integer_literal(0)},
                  {jq_is(type, "number"), piped(value_at(path), {command_stage("abs")})},
                  {jq_is(type, "boolean"), jq_raise("boolean has no length")}},
                 node_at(path, adapter_meta("length")));
}

Expr jq_keys_of(const JqSteps& path) {
    return chosen(jq_is(jq_type_of(path), "array"),
                  piped(node_at(jq_each_of(path)), jq_fixed_stages("| (:::index - 1) | json " + std::string(gathered))),
                  piped(node_at(jq_each_of(path), core_meta("name")),
                        jq_fixed_stages("@| sort_by(\"s${$_}\") | json " + std::string(gathered))));
}

// jq adds the elements one after another from null, which adds as nothing:
// the first value that is not null gives the type, a value of another type
// beside it (or any value beside a boolean) fails with jq's message naming
// both types, and values of one type are summed, joined, concatenated or
// merged (the later object's key wins).
Expr jq_add(const JqSteps& elements) {
    const JqSteps values = tested(elements, {comparison(jq_item_type(), CompareOp::Ne, text_literal("null"))});
    // The n-th of the whole stream (a position in brackets counts within each parent).
    auto type_of_nth = [&](const JqSteps& of, std::string_view nth, std::string_view none) {
        return coalesced(piped(node_at(of), jq_fixed_stages(nth)), text_literal(none));
    };
    constexpr std::string_view first_type = "@| [1] | ::::type", second_type = "@| [2] | ::::type";
    const Expr first = type_of_nth(values, first_type, "null");
    auto cannot = [](std::string_view left, std::string_view right) {
        return holds(jq_raise(std::string(left) + " and " + std::string(right) + " cannot be added"));
    };
    // The type of `other` (a type expression, "" where there is none) fails beside `left`: one
    // test after another, which nests no deeper for each type.
    auto fail_beside = [&](std::string_view left, const Expr& other, Expr otherwise) {
        std::optional<Condition> out;
        for (std::string_view type : jq_types) {
            if (type == "null") continue;
            Condition fails = all_of(jq_is(other, type), cannot(left, type));
            out = out ? any_of(std::move(*out), std::move(fails)) : std::move(fails);
        }
        return chosen(any_of(std::move(*out), truth(true)), std::move(otherwise), null_literal());
    };
    // Numbers are summed in one pass, which stops at the first value of
    // another type as jq's sum would.
    Condition numbers = any_of(jq_is(jq_item_type(), "number"), jq_is(jq_item_type(), "null"));
    for (std::string_view type : {"boolean", "string", "array", "object"})
        numbers = any_of(std::move(numbers), all_of(jq_is(jq_item_type(), type), cannot("number", type)));
    Expr summed = piped(value_at(tested(elements, {std::move(numbers)})), jq_fixed_stages("@| sum"));
    Expr joined = piped(value_at(values), jq_fixed_stages("@| join(\"\")"));
    Expr concatenated = jq_array_of({jq_each_of(values), {}}, {});
    // One JSON object of every member in order: the later of two equal keys wins as it is read.
    Expr merged = piped(node_at(jq_each_of(values)),
                        jq_fixed_stages(R"(| "${:::name | json}:${json}" @| join(",") | "{${$_}}" | decode(json))"));
    std::vector<std::pair<Condition, Expr>> arms;
    std::pair<std::string_view, Expr> sums[] = {
        {"number", std::move(summed)}, {"string", std::move(joined)},
        {"array", std::move(concatenated)}, {"object", std::move(merged)}};
    for (auto& [type, answer] : sums) {
        const Expr other = type_of_nth(tested(values, {comparison(jq_item_type(), CompareOp::Ne, text_literal(type))}),
                                       first_type, "");
        arms.emplace_back(jq_is(first, type), type == "number" ? std::move(answer)
                                                               : fail_beside(type, other, std::move(answer)));
    }
    const Expr second = type_of_nth(values, second_type, "");
    arms.emplace_back(jq_is(first, "boolean"),
                      fail_beside("boolean", second,
                                  piped(node_at(values), jq_fixed_stages("@| [1] | json | decode(json)"))));
    return chain(std::move(arms), null_literal());
}

namespace {

// The elements of the array at `array` are objects or null, and every node named `key`
// below it is a number or null: each kind read by trait, without a test on each node.
Condition numbers_at_key(const JqSteps& array, AnchorKind anchor, const std::string& key) {
    Step below = child_step(key);
    below.axis.kind = AxisKind::Descendant;
    below.traits = {{"!number"}, {"!null"}};
    auto none = [&](JqSteps steps) {
        return comparison(piped(node_at(std::move(steps), std::nullopt, anchor), jq_fixed_stages("@| count")),
                          CompareOp::Eq, integer_literal(0));
    };
    return all_of(none(with(array, jq_fixed_steps("/*<!object && !null>"))), none(with(array, {{std::move(below)}})));
}

}  // namespace

Expr jq_add_by_key(const JqSteps& array, const std::string& key, Expr general) {
    // A missing key is null, which add passes over; the sum of no number is null, as jq's add of nulls.
    return chosen(numbers_at_key(array, AnchorKind::Root, key),
                  piped(node_at(jq_each_of(array), property(key)), jq_fixed_stages("@| sum")), std::move(general));
}

Query jq_root_add_by_key(const std::string& key, std::vector<Stage> general) {
    // After the sum the item stands on the first element; the root is reached from "^".
    const Expr root_type = node_at({}, adapter_meta("type"), AnchorKind::Caret);
    Condition whole = all_of(any_of(jq_is(root_type, "array"), jq_is(root_type, "object")),
                             numbers_at_key({}, AnchorKind::Caret, key));
    Expr root = piped(node_at(jq_fixed_steps("/*{0}"), std::nullopt, AnchorKind::Caret), std::move(general));
    Query query = query_over(AnchorKind::Root, {{any_child()}},
                             with(jq_fixed_stages("@| sum"),
                                  {value_stage(chosen(std::move(whole), Expr::topic(), std::move(root)))}));
    query.branches[0].projection = property(key);
    return query;
}

std::optional<Expr> jq_array_function(std::string_view name, JqStream elements, const JqSteps& rest,
                                      const std::string& separator) {
    // join reads a missing value as null, which it joins as an empty text;
    // jq cannot add an array or an object to the text, and raises.
    if (name == "join") {
        std::vector<Stage> join = {aggregate_stage("join", {argument(text_literal(separator))})};
        Expr joined = rest.empty() ? piped(value_at(elements.nodes), std::move(join))
                                   : piped(node_at(elements.nodes), with({value_stage(value_at(rest))}, std::move(join)));
        const Expr first = coalesced(
            piped(node_at(tested(with(elements.nodes, rest),
                                 {any_of(jq_is(jq_item_type(), "array"), jq_is(jq_item_type(), "object"))})),
                  jq_fixed_stages("@| [1] | ::::type")),
            text_literal(""));
        return chain({{jq_is(first, "array"), jq_raise("string and array cannot be added")},
                      {jq_is(first, "object"), jq_raise("string and object cannot be added")}},
                     std::move(joined));
    }
    // add passes over null, so a missing value may be left out; the others
    // read it as null, as jq does.
    if (name == "add") return jq_add(with(elements.nodes, rest));
    std::vector<Stage> value = with({node_json(rest)}, jq_fixed_stages("| decode(json)"));
    if (name == "min" || name == "max")
        return jq_stream_value(std::move(elements),
                               with(with({aggregate_stage("sort_by", jq_order_keys(rest))},
                                         jq_fixed_stages(name == "min" ? "@| [1]" : "@| [-1]")),
                                    std::move(value)));
    if (name == "first" || name == "last")
        return jq_stream_value(std::move(elements),
                               with(jq_fixed_stages(name == "first" ? "@| [1]" : "@| [-1]"), std::move(value)));
    if (auto ordered = jq_ordered(name, std::move(elements), rest)) return jq_array_of(std::move(*ordered), rest);
    return std::nullopt;
}

std::optional<JqStream> jq_ordered(std::string_view name, JqStream elements, const JqSteps& rest) {
    if (name == "sort") {
        elements.stages.push_back(aggregate_stage("sort_by", jq_order_keys(rest)));
    } else if (name == "unique") {
        elements.stages.push_back(aggregate_stage("unique_by", jq_order_keys(rest)));
        elements.stages.push_back(aggregate_stage("sort_by", jq_order_keys(rest)));
    } else if (name == "reverse") {
        for (Stage& stage : jq_fixed_stages("@| sort_by(-$ord)")) elements.stages.push_back(std::move(stage));
    } else {
        return std::nullopt;
    }
    return elements;
}

}  // namespace tolvo
