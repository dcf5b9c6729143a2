#include "translate/jq/forms.h"

#include <algorithm>
#include <utility>

namespace tolvo {

namespace {

// The stream's texts gathered into one JSON array, read back as a list.
constexpr std::string_view gathered = R"( @| join(",") | "[${$_}]" | decode(json))";

std::string node_json(std::string_view rest) {
    if (rest.empty()) return "json";
    return "((" + std::string(rest) + " | json) ?? \"null\")";
}

constexpr std::string_view jq_types[] = {"null", "boolean", "number", "string", "array", "object"};

bool allows(const JqTypeRule& rule, std::string_view type) {
    return std::find(rule.allowed.begin(), rule.allowed.end(), type) != rule.allowed.end();
}

}  // namespace

std::string jq_raise(std::string_view message) { return "\"${null:?" + std::string(message) + "}\""; }

std::string jq_raise_unless(std::string_view type, const JqTypeRule& rule) {
    // Each type jq raises for fails with its own message; any type jq does
    // not know passes. The allowed types are tested first: most values pass there.
    std::string out = jq_type_in(type, rule) + " || ";
    for (std::string_view name : jq_types) {
        if (allows(rule, name)) continue;
        out += std::string(type) + " = \"" + std::string(name) + "\" && " + jq_raise(rule.message(name)) + " || ";
    }
    return out + "true";
}

std::string jq_type_in(std::string_view type, const JqTypeRule& rule) {
    std::string out;
    for (std::string_view name : rule.allowed)
        out += (out.empty() ? "" : " || ") + std::string(type) + " = \"" + std::string(name) + "\"";
    return out;
}

std::string jq_type_of(std::string_view path) { return "(" + std::string(path) + "::::type ?? \"null\")"; }

std::string jq_value_of(std::string_view path) {
    if (path.empty()) return "json | decode(json)";
    return "(" + std::string(path) + " | json | decode(json))";
}

std::string jq_array_of(std::string_view elements, std::string_view rest) {
    return std::string(elements) + " | " + node_json(rest) + std::string(gathered);
}

std::string jq_order_keys(std::string_view rest) {
    // A missing value orders as null.
    const std::string t = rest.empty() ? "::::type" : jq_type_of(rest);
    const std::string v = std::string(rest) + "::";
    // Arrays and objects by their JSON text: two that differ never tie.
    const std::string j = "\"j${" + (rest.empty() ? std::string("json") : std::string(rest) + " | json") + "}\"";
    return "(" + t + " = \"null\" ? 0 : " + t + " = \"boolean\" ? (" + v + " = true ? 2 : 1) : " + t +
           " = \"number\" ? 3 : " + t + " = \"string\" ? 4 : " + t + " = \"array\" ? 5 : 6); (" + t +
           " = \"string\" ? \"s${" + v + "}\" : " + t + " = \"number\" ? " + v + " : " + t + " = \"array\" ? " + j +
           " : " + t + " = \"object\" ? " + j + " : 0)";
}

std::string jq_length_of(std::string_view path) {
    const std::string type = jq_type_of(path);
    const std::string p(path);
    return "(" + type + " = \"null\" ? 0 : " + type + " = \"number\" ? (" + p + ":: | abs) : " + type +
           " = \"boolean\" ? " + jq_raise("boolean has no length") + " : " + p + "::::length)";
}

std::string jq_keys_of(std::string_view path) {
    const std::string p(path);
    return "(" + jq_type_of(path) + " = \"array\" ? (" + p + "/* | (:::index - 1) | json" + std::string(gathered) +
           ") : (" + p + "/*:::name @| sort_by(\"s${$_}\") | json" + std::string(gathered) + "))";
}

// jq adds the elements one after another from null, which adds as nothing:
// the first value that is not null gives the type, a value of another type
// beside it (or any value beside a boolean) fails with jq's message naming
// both types, and values of one type are summed, joined, concatenated or
// merged (the later object's key wins).
std::string jq_add(std::string_view elements) {
    const std::string values = std::string(elements) + R"([::::type != "null"])";
    // The n-th of the whole stream (a position in brackets counts within each parent).
    auto type_of_nth = [&](std::string_view of, std::string_view n, std::string_view none) {
        return "((" + std::string(of) + " @| [" + std::string(n) + "] | ::::type) ?? \"" + std::string(none) + "\")";
    };
    const std::string first = type_of_nth(values, "1", "null");
    auto cannot = [](std::string_view left, std::string_view right) {
        return jq_raise(std::string(left) + " and " + std::string(right) + " cannot be added");
    };
    // The type of `other` (a type expression, "" where there is none) fails beside `left`: one
    // test after another, which nests no deeper for each type.
    auto fail_beside = [&](std::string_view left, const std::string& other, const std::string& otherwise) {
        std::string out;
        for (std::string_view type : jq_types)
            if (type != "null") out += "(" + other + " = \"" + std::string(type) + "\" && " + cannot(left, type) + ") || ";
        return "(" + out + "true ? " + otherwise + " : null)";
    };
    // Numbers are summed in one pass, which stops at the first value of
    // another type as jq's sum would.
    std::string other_than_number;
    for (std::string_view type : {"boolean", "string", "array", "object"})
        other_than_number += " || (::::type = \"" + std::string(type) + "\" && " + cannot("number", type) + ")";
    const std::string summed =
        "(" + std::string(elements) + R"([::::type = "number" || ::::type = "null")" + other_than_number + "]:: @| sum)";
    const std::string joined = "(" + values + R"(:: @| join("")))";
    const std::string concatenated = "(" + jq_array_of(values + "/*", "") + ")";
    // One JSON object of every member in order: the later of two equal keys wins as it is read.
    const std::string merged = "(" + values + R"(/* | "${:::name | json}:${json}" @| join(",") | "{${$_}}" | decode(json)))";
    std::string out = "(";
    const std::pair<std::string_view, std::string> sums[] = {
        {"number", summed}, {"string", joined}, {"array", concatenated}, {"object", merged}};
    for (const auto& [type, answer] : sums) {
        const std::string other = type_of_nth(values + "[::::type != \"" + std::string(type) + "\"]", "1", "");
        out += first + " = \"" + std::string(type) + "\" ? " + (type == "number" ? answer : fail_beside(type, other, answer)) + " : ";
    }
    const std::string second = type_of_nth(values, "2", "");
    out += first + " = \"boolean\" ? " + fail_beside("boolean", second, "(" + values + " @| [1] | json | decode(json))") +
           " : null)";
    return out;
}

namespace {

// The elements of the array at `array` are objects or null, and every node named `key`
// below it is a number or null: each kind read by trait, without a test on each node.
std::string numbers_at_key(const std::string& array, const std::string& key) {
    return "( " + array + "/*<!object && !null> @| count) = 0 && ( " + array + "//" + key +
           "<!number && !null> @| count) = 0";
}

}  // namespace

std::string jq_add_by_key(std::string_view array, std::string_view key, std::string_view general) {
    const std::string a(array), k(key);
    // A missing key is null, which add passes over; the sum of no number is null, as jq's add of nulls.
    return "((" + numbers_at_key(a, k) + ") ? ( " + a + "/*::" + k + " @| sum) : " + std::string(general) + ")";
}

std::string jq_root_add_by_key(std::string_view key, std::string_view general) {
    const std::string k(key);
    // After the sum the item stands on the first element; the root is reached from "^".
    return "/*::" + k + " @| sum | ((^::::type = \"array\" || ^::::type = \"object\") && " + numbers_at_key("^", k) +
           " ? $_ : ( ^/*{0} | " + std::string(general) + "))";
}

std::optional<std::string> jq_array_function(std::string_view name, std::string_view elements, std::string_view rest,
                                             std::string_view argument) {
    // join reads a missing value as null, which it joins as an empty text;
    // jq cannot add an array or an object to the text, and raises.
    if (name == "join") {
        const std::string joined =
            rest.empty() ? std::string(elements) + ":: @| join(" + std::string(argument) + ")"
                         : std::string(elements) + " | (" + std::string(rest) + "::) @| join(" + std::string(argument) + ")";
        const std::string first = "((" + std::string(elements) + std::string(rest) +
                                  "[::::type = \"array\" || ::::type = \"object\"] @| [1] | ::::type) ?? \"\")";
        return "(" + first + " = \"array\" ? " + jq_raise("string and array cannot be added") + " : " + first +
               " = \"object\" ? " + jq_raise("string and object cannot be added") + " : (" + joined + "))";
    }
    // add passes over null, so a missing value may be left out; the others
    // read it as null, as jq does.
    if (name == "add") return jq_add(std::string(elements) + std::string(rest));
    const std::string e(elements);
    const std::string order = jq_order_keys(rest);
    const std::string value = node_json(rest) + " | decode(json)";
    if (name == "min" || name == "max")
        return "(" + e + " @| sort_by(" + order + ") @| [" + (name == "min" ? "1" : "-1") + "] | " + value + ")";
    if (name == "first" || name == "last") return "(" + e + " @| [" + (name == "first" ? "1" : "-1") + "] | " + value + ")";
    if (auto ordered = jq_ordered(name, elements, rest)) return "(" + jq_array_of(*ordered, rest) + ")";
    return std::nullopt;
}

std::optional<std::string> jq_ordered(std::string_view name, std::string_view elements, std::string_view rest) {
    const std::string e(elements);
    const std::string order = jq_order_keys(rest);
    if (name == "sort") return e + " @| sort_by(" + order + ")";
    if (name == "unique") return e + " @| unique_by(" + order + ") @| sort_by(" + order + ")";
    if (name == "reverse") return e + " @| sort_by(-$ord)";
    return std::nullopt;
}

}  // namespace tolvo
