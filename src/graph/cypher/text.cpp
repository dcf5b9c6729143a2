#include "graph/cypher/text.h"

#include <cmath>

#include "core/value/text.h"

namespace tolvo::cypher {

std::string replace_char_pair(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == from) out += to;
        else out += c;
    }
    return out;
}

std::vector<std::string> split_pieces(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::optional<std::uint16_t> read_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

std::string cypher_ident(std::string_view name) { return "`" + replace_char_pair(name, '`', "``") + "`"; }

std::string cypher_literal(const Value& value) {
    if (value.is_bool()) return value.as_bool() ? "true" : "false";
    if (value.is_int()) return std::to_string(value.as_int());
    if (value.is_float()) {
        const double f = value.as_float();
        if (std::isnan(f)) return "NaN";
        if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
        return format_float_plain(f);
    }
    const std::string escaped = replace_char_pair(replace_char_pair(value_display(value), '\\', "\\\\"), '\'', "\\'");
    return "'" + escaped + "'";
}

std::string key_terms(const std::vector<std::string>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) out += ", ";
        out += "m." + cypher_ident(keys[i]);
    }
    return out;
}

std::string key_name_term(const std::vector<std::string>& keys) {
    if (keys.size() <= 1) return key_terms(keys);
    return "coalesce(" + key_terms(keys) + ")";
}

NameMatch name_match(const std::vector<std::string>& keys, const Value& value) {
    // A node without a key is named by its id in decimal: the same text finds it.
    if (keys.empty()) return {"id(m) = toInteger($v)", Value::make_text(value_display(value))};
    return {key_name_term(keys) + " = $v", value};
}

std::string edge_match_query(std::string_view condition, bool incoming) {
    std::string query = incoming ? "MATCH (n)<-[r]-(m) WHERE " : "MATCH (n)-[r]->(m) WHERE ";
    query += condition;
    query += " RETURN r, m ORDER BY type(r), id(m)";
    return query;
}

}  // namespace tolvo::cypher
