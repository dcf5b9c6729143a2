// The lusp closing and built-ins: each capsa (or the whole context after "@|") written as one lusp
// document, and a document that cannot be written recorded as the run's failure, never as data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value/quantity.h"
#include "exec/builtins/aggregate.h"
#include "exec/builtins/scalar.h"
#include "exec/render/lusp_document.h"
#include "exec/run/provenance.h"
#include "exec/render/closings.h"
#include "exec/stages/steps.h"
#include "libs/lusp/emit.h"
#include "support/query_lines.h"

namespace tolvo::lusp_closing_test {
namespace {

constexpr const char* kShop = R"({"store": {"book": [{"title": "A", "price": 8},
                                                     {"title": "B", "price": 12.5}],
                                            "bicycle": {"color": "red", "price": 20}},
                                  "people": [{"first name": "Ann"}]})";

std::expected<std::string, std::string> failing_emitter(std::span<const Value> values) {
  return std::unexpected("emitting lusp: refused " + std::to_string(values.size()));
}

class LuspClosing : public ::testing::Test {
 protected:
  void SetUp() override {
    set_lusp_emitter(&lusp::emit_lusp);
    push_run_frame();
    auto parsed = parse_json(kShop);
    ASSERT_TRUE(parsed);
    doc.emplace(std::move(*parsed));
  }
  void TearDown() override {
    pop_run_frame();
    set_lusp_emitter(&lusp::emit_lusp);
  }
  NodeId bicycle() const { return doc->children(doc->children(doc->root())[0])[1]; }
  CapsaList capsae() const {
    CapsaList out;
    out.push_back(new_capsa(bicycle(), std::nullopt));
    out.push_back(new_capsa(doc->root(), Value::make_int(5)));
    return out;
  }
  std::optional<JsonAdapter> doc;
};

TEST_F(LuspClosing, NodesAndTopicsBecomeDocuments) {
  auto closed = apply_output_closing("lusp", capsae(), *doc);
  ASSERT_TRUE(closed);
  ASSERT_EQ(closed->size(), 2u);
  EXPECT_EQ((*closed)[0].topic->as_text(), ".!lusp\n\n[/@results]\ncolor=red\n!int\nprice=20\n[]\n");
  EXPECT_EQ((*closed)[1].topic->as_text(), ".!lusp\n\n[/@results]\n!int\nvalue=5\n[]\n");
  EXPECT_EQ((*closed)[0].provenance.entries, provenance_of_node(bicycle(), current_ord()).entries);
  EXPECT_FALSE(take_run_error());
}

TEST_F(LuspClosing, AFailedDocumentIsARunFailureAndANullTopic) {
  set_lusp_emitter(&failing_emitter);
  auto closed = apply_output_closing("lusp", capsae(), *doc);
  ASSERT_TRUE(closed);
  for (const Capsa& capsa : *closed) EXPECT_TRUE(capsa.topic && capsa.topic->is_null());
  EXPECT_EQ((*closed)[0].provenance.entries, provenance_of_node(bicycle(), current_ord()).entries);
  pop_run_frame();
  EXPECT_EQ(take_run_error(), "emitting lusp: refused 1");

  push_run_frame();
  set_lusp_emitter(nullptr);
  closed = apply_output_closing("lusp", capsae(), *doc);
  ASSERT_TRUE(closed);
  EXPECT_TRUE((*closed)[1].topic->is_null());
  pop_run_frame();
  EXPECT_EQ(take_run_error(), "emitting lusp: no lusp writer is installed");
  push_run_frame();
}

// The built-ins write a table by its rows, one result per row.
TEST_F(LuspClosing, BuiltInsWriteATableByItsRows) {
  TableBody table;
  table.header = std::vector<std::string>{"a", "b"};
  table.rows = {{Value::make_int(1), Value::make_text("x")}, {Value::make_int(2), Value::make_text("y")}};
  const Value topic = make_table_value(std::move(table));
  const std::string rows = ".!lusp\n\n[/@results]\n!int\na=1\nb=x\n[/@results]\n!int\na=2\nb=y\n[]\n";
  const Command lusp{"lusp", {}};
  std::vector<Value> got = eval_builtin_call(lusp, topic, normalize_unit_expr);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].as_text(), rows);
  got = eval_builtin_aggregate(lusp, {topic}, normalize_unit_expr);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].as_text(), rows);
}

struct LuspQuery {
  const char* query;
  std::vector<std::string> lines;
};

class LuspQueries : public ::testing::TestWithParam<LuspQuery> {
 protected:
  void SetUp() override { set_lusp_emitter(&lusp::emit_lusp); }
};

TEST_P(LuspQueries, WriteTheResultLines) {
  EXPECT_EQ(run_lines(GetParam().query, kShop), GetParam().lines) << GetParam().query;
}

const std::string kFirstName = ".!lusp\n\n/@results/0::\"first-name\"=Ann\n";

INSTANTIATE_TEST_SUITE_P(
    Closings, LuspQueries,
    ::testing::Values(
        LuspQuery{"/store/bicycle | lusp", {".!lusp\n\n[/@results]\ncolor=red\n!int\nprice=20\n[]\n"}},
        LuspQuery{"/store/book/*::title | lusp", {".!lusp\n\n/@results+:=value=A\n", ".!lusp\n\n/@results+:=value=B\n"}},
        LuspQuery{"/store/book/*::title @| lusp", {".!lusp\n\n/@results+:=value=A\n/@results+:=value=B\n"}},
        LuspQuery{"/store/book/* | %(title = ::title; price = ::price) @| lusp",
                  {".!lusp\n\n[/@results]\ntitle=A\n!int\nprice=8\n[/@results]\ntitle=B\n!float\nprice=12.5\n[]\n"}},
        LuspQuery{"/nothing @| lusp", {".!lusp\n"}},
        // The built-in in an operand pipeline writes its topic the same way.
        LuspQuery{"/store/book/*::price | (lusp)",
                  {".!lusp\n\n[/@results]\n!int\nvalue=8\n[]\n", ".!lusp\n\n[/@results]\n!float\nvalue=12.5\n[]\n"}},
        // A field name that is no bare path segment is written as a quoted one.
        LuspQuery{"/people/0 | lusp", {kFirstName}},
        LuspQuery{"/people/* | %(\"first name\" = ::\"first name\") @| lusp", {kFirstName}},
        LuspQuery{"/people/* | %(\"first name\" = ::\"first name\") | (lusp)", {kFirstName}}));

// A document that cannot be written fails the run with the writer's message, on every path.
TEST(LuspQueryFailures, FailTheRunWithTheWritersMessage) {
  set_lusp_emitter(&failing_emitter);
  for (const char* query : {"/people/0 | lusp", "/people/* | %(\"first name\" = ::\"first name\") @| lusp",
                            "/people/* | %(\"first name\" = ::\"first name\") | (lusp)"})
    EXPECT_EQ(run_lines(query, kShop), std::vector<std::string>{"error: refused: emitting lusp: refused 1"}) << query;
  set_lusp_emitter(&lusp::emit_lusp);
}

}  // namespace
}  // namespace tolvo::lusp_closing_test
