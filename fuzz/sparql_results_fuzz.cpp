// The SPARQL results reader over arbitrary bytes: every row of a results
// document that reads must take the term conversion and local naming of
// every term it binds, and a document written back from its rows must read
// to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/json/reply.h"
#include "graph/sparql/request.h"
#include "graph/sparql/terms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto rows = tolvo::sparql::read_results(text);
    if (!rows) return 0;
    std::string again = R"({"results":{"bindings":[)";
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const tolvo::json::JsonValue& row = (*rows)[i];
        for (const auto& [variable, term] : row.members) {
            (void)tolvo::sparql::term_value(term);
            if (const tolvo::json::JsonValue* value = tolvo::json::member(term, "value");
                value != nullptr && value->kind == tolvo::json::JsonValue::Kind::String) {
                (void)tolvo::sparql::local_name(value->text);
                (void)tolvo::sparql::is_writable_iri(value->text);
            }
        }
        if (i > 0) again += ',';
        again += tolvo::json::compact_json(row);
    }
    again += "]}}";
    const auto reread = tolvo::sparql::read_results(again);
    if (!reread || reread->size() != rows->size()) std::abort();
    for (std::size_t i = 0; i < rows->size(); ++i)
        if (tolvo::json::compact_json((*reread)[i]) != tolvo::json::compact_json((*rows)[i])) std::abort();
    return 0;
}
