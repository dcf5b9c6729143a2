#include "graph/age/sql_text.h"

#include "graph/cypher/text.h"

namespace tolvo::age {

std::string dollar_tag(std::string_view text) {
    std::string tag = "$tolvo$";
    for (std::size_t n = 1; text.find(tag) != std::string_view::npos; ++n) tag = "$tolvo" + std::to_string(n) + "$";
    return tag;
}

std::string graph_literal(std::string_view graph) {
    return "E'" + cypher::replace_char_pair(cypher::replace_char_pair(graph, '\\', "\\\\"), '\'', "''") + "'";
}

std::string cypher_sql(std::string_view graph, std::string_view cypher, std::size_t columns, bool with_parameters) {
    const std::string tag = dollar_tag(cypher);
    std::string sql = "SELECT * FROM ag_catalog.cypher(" + graph_literal(graph) + ", " + tag;
    sql += cypher;
    sql += tag;
    if (with_parameters) sql += ", $1";
    sql += ") AS (";
    for (std::size_t i = 0; i < columns; ++i) {
        if (i > 0) sql += ", ";
        sql += "c" + std::to_string(i) + " agtype";
    }
    return sql + ")";
}

}  // namespace tolvo::age
