// The output closings over JSON results: node capsae written from their
// subtree, value capsae from their topic, one item per capsa.
#include "exec/render/closings.h"

#include <gtest/gtest.h>

#include "core/value/text.h"
#include "exec/run/frame.h"
#include "exec/stages/steps.h"
#include "formats/json/adapter.h"

namespace tolvo::closings_test {
namespace {

TEST(RenderKind, FromNames) {
  const std::pair<const char*, RenderKind> cases[] = {
      {"md", RenderKind::Markdown},   {"markdown", RenderKind::Markdown}, {"html", RenderKind::Html},
      {"txt", RenderKind::Text},      {"text", RenderKind::Text},         {"plain", RenderKind::Text},
      {"vmd", RenderKind::Vemra},     {"vemra", RenderKind::Vemra},       {"conllu", RenderKind::Conllu},
      {"Markdown", RenderKind::None}, {"htm", RenderKind::None},          {"", RenderKind::None},
      {"conllu ", RenderKind::None},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(render_kind_from_name(name), kind) << name;
  EXPECT_EQ(static_cast<int>(RenderKind::None), 255);
}

class Closings : public ::testing::Test {
 protected:
  void SetUp() override {
    push_run_frame();
    auto parsed = parse_json(R"({"a": {"x": 1, "y": "<&>"}, "b": [1, 2], "c": null, "d": {"link": "https://e.org"}})");
    ASSERT_TRUE(parsed);
    doc.emplace(std::move(*parsed));
  }
  void TearDown() override { pop_run_frame(); }

  NodeId child(std::string_view name) const {
    for (NodeId c : doc->children(doc->root()))
      if (doc->name(c) == name) return c;
    ADD_FAILURE() << name;
    return 0;
  }
  CapsaList nodes(std::initializer_list<std::string_view> names) const {
    CapsaList out;
    for (std::string_view n : names) out.push_back(new_capsa(child(n), std::nullopt));
    return out;
  }
  CapsaList values(std::vector<Value> vs) const {
    CapsaList out;
    for (Value& v : vs) out.push_back(new_capsa(doc->root(), std::move(v)));
    return out;
  }
  std::vector<std::string> lines(std::string_view closing, CapsaList capsae) const {
    auto got = output_closing_lines(closing, std::move(capsae), *doc);
    EXPECT_TRUE(got) << closing << ": " << (got ? "" : got.error().message);
    return got ? *got : std::vector<std::string>{};
  }
  std::optional<JsonAdapter> doc;
};

using Lines = std::vector<std::string>;

TEST_F(Closings, JsonOfNodesAndValues) {
  EXPECT_EQ(lines("json", nodes({"a", "b", "c"})), (Lines{R"({"x": 1, "y": "<&>"})", "[1, 2]", "null"}));
  EXPECT_EQ(lines("jsonl", nodes({"a"})), lines("json", nodes({"a"})));
  EXPECT_EQ(lines("json", values({Value::make_text("q\"t"), Value::make_float(0.1), Value::make_float(1e21),
                                  Value::null()})),
            (Lines{R"("q\"t")", "0.1", "1e+21", "null"}));
}

TEST_F(Closings, XmlOfNodesAndValues) {
  EXPECT_EQ(lines("xml", nodes({"a", "b", "c"})),
            (Lines{"<a><x>1</x><y>&lt;&amp;&gt;</y></a>", "<b><item>1</item><item>2</item></b>", "<c></c>"}));
  EXPECT_EQ(lines("xml", values({Value::make_int(5), Value::make_text("a\x01<")})),
            (Lines{"<item>5</item>", "<item>a\xEF\xBF\xBD&lt;</item>"}));
  CapsaList root;
  root.push_back(new_capsa(doc->root(), std::nullopt));
  EXPECT_EQ(lines("xml", std::move(root)).at(0).substr(0, 6), "<a><x>");
}

TEST_F(Closings, RenderedValues) {
  EXPECT_EQ(lines("markdown", values({Value::make_text("a < b")})), Lines{"a < b\n"});
  EXPECT_EQ(lines("html", values({Value::make_text("a < b")})), Lines{"<p>a &lt; b</p>\n"});
  EXPECT_EQ(lines("markdown", values({Value::null()})), Lines{""});
  EXPECT_EQ(lines("html", values({Value::null()})), Lines{"<p></p>\n"});
  EXPECT_EQ(lines("vemra", values({Value::make_text("t")})), Lines{"@@@!solmira\n\nt\n"});
  EXPECT_EQ(lines("vemra", values({Value::null()})), Lines{""});
  EXPECT_EQ(lines("conllu", values({Value::make_int(3)})), Lines{"3\n"});
  ValueList items{Value::make_int(1), Value::make_text("x")};
  EXPECT_EQ(lines("markdown", values({make_list_value(items)})), Lines{"1, x\n"});
  EXPECT_EQ(render_values({Value::make_text("a"), Value::make_text("b")}, RenderKind::Markdown), "a\n\nb\n");
  EXPECT_EQ(render_values({Value::make_text("a"), Value::make_text("b")}, RenderKind::Html),
            "<p>a</p>\n<p>b</p>\n");
  EXPECT_EQ(render_values({Value::make_text("a"), Value::make_text("b")}, RenderKind::Text), "a\nb\n");
}

TEST_F(Closings, LinkReadsTheNodeAndKeepsCount) {
  CapsaList capsae;
  capsae.push_back(new_capsa(child("d"), Value::make_text("ignored")));
  capsae.push_back(new_capsa(child("a"), Value::make_int(1)));
  auto closed = apply_output_closing("link", std::move(capsae), *doc);
  ASSERT_TRUE(closed);
  ASSERT_EQ(closed->size(), 2u);
  EXPECT_EQ(value_literal(*(*closed)[0].topic), "\"https://e.org\"");
  EXPECT_TRUE((*closed)[1].topic->is_null());
}

TEST_F(Closings, ProvenanceOfNodeCapsaeIsTheirNode) {
  auto closed = apply_output_closing("json", nodes({"a"}), *doc);
  ASSERT_TRUE(closed);
  EXPECT_EQ((*closed)[0].provenance.entries, provenance_of_node(child("a"), current_ord()).entries);
}

TEST_F(Closings, RenderedNodes) {
  // A key is written as a paragraph of its text; a container has none and gives nothing.
  EXPECT_EQ(lines("markdown", nodes({"c", "b"})), (Lines{"", ""}));
  CapsaList y;
  y.push_back(new_capsa(*doc->node_at_pointer(doc->root(), "/a/y"), std::nullopt));
  EXPECT_EQ(lines("html", std::move(y)), Lines{"<p>&lt;&amp;&gt;</p>"});
  CapsaList x;
  x.push_back(new_capsa(*doc->node_at_pointer(doc->root(), "/a/x"), std::nullopt));
  EXPECT_EQ(lines("vemra", std::move(x)), Lines{"@@@!solmira\n\n1"});
  EXPECT_EQ(lines("conllu", nodes({"a"})), Lines{""});
  auto closed = apply_output_closing("markdown", nodes({"a"}), *doc);
  ASSERT_TRUE(closed);
  EXPECT_EQ((*closed)[0].provenance.entries, provenance_of_node(child("a"), current_ord()).entries);
}

TEST_F(Closings, OnlyTheClosingNamesClose) {
  for (const char* name : {"markdown", "html", "vemra", "conllu", "json", "jsonl", "xml", "lusp", "link"})
    EXPECT_TRUE(is_output_closing(name)) << name;
  // The other render names select a kind for callers that ask by name; they close no stage.
  for (const char* name : {"md", "txt", "text", "plain", "vmd", "csv", "Markdown"})
    EXPECT_FALSE(is_output_closing(name)) << name;
}

TEST_F(Closings, AggregateInputsOfCapsae) {
  const std::vector<std::string> none;
  Capsa a = new_capsa(child("a"), std::nullopt);
  Capsa valued = new_capsa(child("a"), Value::make_int(7));
  EXPECT_EQ(value_literal(aggregate_input_value(*doc, a, "#", none)), "%(x = 1; y = \"<&>\")");
  EXPECT_EQ(value_literal(aggregate_input_value(*doc, a, "count", none)), "\"a\"");
  EXPECT_EQ(value_literal(aggregate_input_value(*doc, valued, "#", none)), "7");
  EXPECT_TRUE(aggregate_input_value(*doc, new_capsa(doc->root(), std::nullopt), "count", none).is_null());
  const std::vector<std::string> cols{"link", "nope"};
  EXPECT_EQ(value_literal(column_record(*doc, child("d"), cols)), "%(link = \"https://e.org\"; nope = null)");
  auto [value, prov] = gather_context_item(*doc, a);
  EXPECT_EQ(value_literal(value), "\"a\"");
  EXPECT_EQ(prov.entries, item_provenance(a).entries);
  EXPECT_EQ(item_provenance(valued).entries, valued.provenance.entries);
}

TEST(ClosingColumns, LiteralTextsOfTheRecordsClosings) {
  auto lit = [](Value v) { return CommandArg{ArgLiteral{std::move(v)}}; };
  Command csv{"csv", {CommandArg{ArgNamed{"delimiter", Value::make_text(";")}}, lit(Value::make_text("a")),
                      lit(Value::make_int(2)), lit(Value::make_text("b"))}};
  EXPECT_EQ(closing_column_names(csv), (std::vector<std::string>{"a", "b"}));
  Command count{"count", {lit(Value::make_text("a"))}};
  EXPECT_TRUE(closing_column_names(count).empty());
}

}  // namespace
}  // namespace tolvo::closings_test
