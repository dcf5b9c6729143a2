// Queries sent to a SPARQL 1.1 endpoint by the protocol's query operation
// (a POST of a URL-encoded form) and the rows of its JSON results.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json/value_tree.h"

namespace tolvo::sparql {

struct SparqlError {
    enum class Kind : std::uint8_t { Request, Target };
    Kind kind = Kind::Request;
    std::string text;  // Request: the failure; Target: the target with its password masked

    static SparqlError request(std::string text) { return {Kind::Request, std::move(text)}; }
    std::string display() const;
};

// "query=" and the text, its UTF-8 bytes form-encoded: letters, digits and
// "-._~" kept, a blank as "+", every other byte as "%XX".
std::string form_body(std::string_view query);

// The rows of a results document: the elements of its results/bindings
// array, none when there is no such array.
std::expected<std::vector<json::JsonValue>, std::string> read_results(std::string_view body);

// Sends one query and answers the rows of the reply. Failure texts show the
// endpoint without its user information and query.
std::expected<std::vector<json::JsonValue>, SparqlError> select(const std::string& endpoint, std::string_view query);

}  // namespace tolvo::sparql
