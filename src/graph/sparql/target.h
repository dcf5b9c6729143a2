// What a sparql: target names: the endpoint URL and the options after its "#".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "graph/sparql/request.h"

namespace tolvo::sparql {

struct SparqlTarget {
    std::string endpoint;  // as written, a query string included
    std::string lang = "en";
    std::optional<std::string> label_key;  // the label predicate's IRI
    std::uint64_t limit = 1000;
};

// The value of the first "&"-separated piece of the fragment that begins
// with the name and "=", as written.
std::optional<std::string_view> fragment_param(std::string_view fragment, std::string_view name);

// The target read by its grammar; `key` expands the prefixes rdf, rdfs, xsd,
// skos, foaf, dc, schema and owl. An endpoint whose URL carries a login is
// refused over plain http to a host off this machine.
std::expected<SparqlTarget, SparqlError> read_sparql_target(std::string_view target);

}  // namespace tolvo::sparql
