// The SQL texts the AGE adapter sends: AGE's catalogue queries, with the
// graph name bound as a parameter, and the openCypher wrapper.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo::age {

// Loads the extension and puts its catalogue first on the search path; sent
// once on every new connection, both statements in one message.
inline constexpr std::string_view kSetupBatch = "LOAD 'age'; SET search_path = ag_catalog, \"$user\", public;";

// The vertex and edge labels of the graph named by $1, in name order, without
// the hidden ones whose names begin with an underscore.
inline constexpr std::string_view kLabelQuery =
    "SELECT name, kind FROM ag_catalog.ag_label WHERE graph = (SELECT graphid FROM ag_catalog.ag_graph "
    "WHERE name = $1) AND name NOT LIKE E'\\\\_%' ORDER BY name";

// One row when the graph named by $1 exists.
inline constexpr std::string_view kGraphCheck = "SELECT 1 FROM ag_catalog.ag_graph WHERE name = $1";

// "$tolvo$", or the first "$tolvoN$" (N = 1, 2, ...) that the text does not hold.
std::string dollar_tag(std::string_view text);

// The graph name as an SQL string constant that reads the same whatever the
// server's standard_conforming_strings: an escape string, each quote and
// backslash doubled.
std::string graph_literal(std::string_view graph);

// "SELECT * FROM ag_catalog.cypher(graph, $tag$cypher$tag$[, $1]) AS (c0 agtype, ...)":
// the Cypher text unchanged, its parameters (a map) bound as $1 when it has any.
std::string cypher_sql(std::string_view graph, std::string_view cypher, std::size_t columns, bool with_parameters);

}  // namespace tolvo::age
