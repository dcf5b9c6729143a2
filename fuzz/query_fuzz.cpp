// Queries run over a small JSON document: the first line of the input is the query, the rest the
// document (a fixed one when the rest is no JSON). Every run ends in lines or a query error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/value/text.h"
#include "exec/run/macro_expansion.h"
#include "exec/run/query_run.h"
#include "exec/run/frame.h"
#include "formats/json/adapter.h"

namespace {

constexpr std::string_view kDocument =
    R"({"store": {"book": [{"title": "Dune", "price": 9.5, "tags": ["sf", "classic"]},)"
    R"( {"title": "Emma", "price": 7, "tags": []}, {"title": "Kim", "price": null}],)"
    R"( "name": "Corner", "open": true, "n": [3, -1, 2.5, "4", 1e300]}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    const std::string query(input.substr(0, end));
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    auto parsed = tolvo::parse_json(rest);
    if (!parsed) parsed = tolvo::parse_json(kDocument);
    if (!parsed) return 0;
    auto adapter = std::make_shared<tolvo::JsonAdapter>(std::move(*parsed));
    const tolvo::RunOptions options;
    const tolvo::MacroRunner runner = tolvo::make_macro_runner();
    auto prepared = tolvo::prepare_query(query, {}, adapter, options, &runner);
    if (!prepared) {
        (void)prepared.error().display();
        return 0;
    }
    auto outcome = tolvo::execute_prepared(*prepared, *adapter, options);
    if (!outcome) {
        (void)outcome.error().display();
        return 0;
    }
    if (const auto* values = std::get_if<tolvo::ValueList>(&outcome->items))
        for (const tolvo::Value& value : *values) (void)tolvo::value_to_string(value);
    return 0;
}
