#include "translate/jq/forms.h"

#include <algorithm>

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
    // Each type jq raises for fails with its own message; any type jq does not know passes.
    std::string out;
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

std::string jq_order_keys() {
    return "(::::type = \"null\" ? 0 : ::::type = \"boolean\" ? (:: = true ? 2 : 1) : ::::type = \"number\" ? 3 : "
           "::::type = \"string\" ? 4 : ::::type = \"array\" ? 5 : 6); "
           "(::::type = \"string\" ? \"s${::}\" : ::::type = \"number\" ? :: : 0)";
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

bool jq_function_keeps_missing(std::string_view name) { return name == "add" || name == "join"; }

std::optional<std::string> jq_array_function(std::string_view name, std::string_view elements, std::string_view rest,
                                             std::string_view argument) {
    // join reads a missing value as null, which it joins as an empty text;
    // jq cannot add an array or an object to the text, and raises.
    if (name == "join") {
        const std::string joined =
            rest.empty() ? std::string(elements) + ":: @| join(" + std::string(argument) + ")"
                         : std::string(elements) + " | (" + std::string(rest) + "::) @| join(" + std::string(argument) + ")";
        const std::string first = "(" + std::string(elements) + std::string(rest) +
                                  "[::::type = \"array\" || ::::type = \"object\"][1]::::type ?? \"\")";
        return "(" + first + " = \"array\" ? " + jq_raise("string and array cannot be added") + " : " + first +
               " = \"object\" ? " + jq_raise("string and object cannot be added") + " : (" + joined + "))";
    }
    // add passes over null, so a missing value may be left out.
    const std::string e = std::string(elements) + std::string(rest);
    const std::string order = jq_order_keys();
    if (name == "add") {
        const std::string texts = e + "[::::type = \"string\"]";
        const std::string numbers = e + "[::::type = \"number\"]";
        // jq adds in order: the first number or text names the pair that cannot be added.
        const std::string mixed = "(" + e + "[::::type = \"number\" || ::::type = \"string\"][1]::::type = \"number\" ? " +
                                  jq_raise("number and string cannot be added") + " : " +
                                  jq_raise("string and number cannot be added") + ")";
        return "((" + texts + " @| count) > 0 ? ((" + numbers + " @| count) > 0 ? " + mixed + " : " + texts +
               ":: @| join(\"\")) : (" + numbers + ":: @| sum))";
    }
    if (name == "min" || name == "max")
        return "(" + e + " @| sort_by(" + order + ") @| [" + (name == "min" ? "1" : "-1") + "] | json | decode(json))";
    if (name == "first" || name == "last")
        return "(" + e + " @| [" + (name == "first" ? "1" : "-1") + "] | json | decode(json))";
    if (name == "sort") return "(" + jq_array_of(e + " @| sort_by(" + order + ")", "") + ")";
    if (name == "unique")
        return "(" + jq_array_of(e + " @| unique_by(" + order + ") @| sort_by(" + order + ")", "") + ")";
    if (name == "reverse") return "(" + jq_array_of(e + " @| sort_by(-$ord)", "") + ")";
    return std::nullopt;
}

}  // namespace tolvo
