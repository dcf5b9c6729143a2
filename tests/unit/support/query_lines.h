#pragma once

// Queries run end to end over a JSON text: the lines a run returns (a node as its pointer, a value
// as its text form, a failure as its error display), and the provenance of the final capsae.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/syntax/parse/parser.h"
#include "core/value/text.h"
#include "exec/run/driver.h"
#include "exec/run/macro_expansion.h"
#include "exec/run/query_run.h"
#include "exec/run/frame.h"
#include "formats/json/adapter.h"

namespace tolvo {

inline std::vector<std::string> run_lines(const std::string& query, const char* json, const RunOptions& options = {}) {
    auto parsed = parse_json(json);
    EXPECT_TRUE(parsed);
    if (!parsed) return {};
    auto adapter = std::make_shared<JsonAdapter>(std::move(*parsed));
    const MacroRunner runner = make_macro_runner();
    auto prepared = prepare_query(query, {}, adapter, options, &runner);
    if (!prepared) return {"error: " + prepared.error().display()};
    auto outcome = execute_prepared(*prepared, *adapter, options);
    EXPECT_EQ(run_stack_depth(), 0u);
    if (!outcome) return {"error: " + outcome.error().display()};
    std::vector<std::string> lines;
    if (const auto* nodes = std::get_if<std::vector<NodeId>>(&outcome->items))
        for (NodeId node : *nodes) lines.push_back(adapter->locator(node));
    else
        for (const Value& value : std::get<ValueList>(outcome->items)) lines.push_back(value_to_string(value));
    return lines;
}

// The provenance of the final capsae: the nodes each read, with the number of the stage that read
// them, counted across the join.
inline std::vector<std::vector<ProvenanceEntry>> final_provenance(const std::string& text, const char* json) {
    auto parsed = parse_json(json);
    auto query = parse_query_text(text);
    EXPECT_TRUE(parsed && query) << text;
    std::vector<std::vector<ProvenanceEntry>> out;
    if (!parsed || !query) return out;
    push_run_frame();
    QueryRunOutcome outcome = drive_query(*query, *parsed, parsed->root());
    pop_run_frame();
    EXPECT_FALSE(take_run_error());
    for (const Capsa& capsa : outcome.capsae) out.push_back(capsa.provenance.entries);
    return out;
}

}  // namespace tolvo
