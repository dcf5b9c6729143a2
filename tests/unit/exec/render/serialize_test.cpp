// The XML value writer and the serializers of a node's subtree, over a small
// hand-built tree and over JSON documents.
#include "exec/render/serialize.h"

#include <gtest/gtest.h>

#include <map>

#include "core/value/text.h"
#include "exec/render/xml.h"
#include "formats/json/adapter.h"
#include "support/value_builders.h"

namespace tolvo {
namespace {

using test_values::I;
using test_values::list;
using test_values::rec;
using test_values::T;

// ---------------------------------------------------------------------------
// XML value writer

TEST(XmlEscape, EntitiesAndForbiddenCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"a<b", "a&lt;b"},
      {"&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
      {"tab\tline\n", "tab\tline\n"},
      {"cr\r", "cr&#13;"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"bell\x07 esc\x1B", "bell\xEF\xBF\xBD esc\xEF\xBF\xBD"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},   // U+FFFE
      {"bad\xC3", "bad\xEF\xBF\xBD"},     // truncated UTF-8
      {"\xC3\xA9", "\xC3\xA9"},           // é stays
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(xml_escape(in), want) << in;
  EXPECT_EQ(xml_attribute_escape("a\tb\nc"), "a&#9;b&#10;c");
}

TEST(XmlElementName, KeepsXmlNamesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.b-c:d", "a.b-c:d"}, {"_x", "_x"},         {"\xC3\xA9", "\xC3\xA9"},
      {"first name", "item"}, {"2nd", "item"},      {"", "item"},
      {"a<b", "item"},        {"a\"b", "item"},     {"-a", "item"},
      {"\xC2\xAA", "item"},   // U+00AA is alphabetic but no XML name start
      {"x\xC2\xB2", "item"},  // U+00B2 is numeric but no XML name character
      {"x\xD9\xA3", "x\xD9\xA3"},  // Arabic-Indic digit three
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(xml_element_name(in), want) << in;
}

TEST(ValueToXml, Cases) {
  const std::pair<Value, std::string> cases[] = {
      {T("a<b"), "<item>a&lt;b</item>"},
      {Value::null(), "<item></item>"},
      {Value::make_float(0.1), "<item>0.1</item>"},
      {rec({{"@id", I(7)}, {"#text", T("hi")}, {"b", Value::make_bool(true)}}),
       "<item id=\"7\">hi<b>true</b></item>"},
      {rec({{"first name", T("A")}, {"2nd", T("B")}, {"_x", T("C")}}),
       "<item><item>A</item><item>B</item><_x>C</_x></item>"},
      {list({I(1), I(2)}), "<item>1</item><item>2</item>"},
      {list({}), ""},
      {list({list({I(1)}), I(2)}), "<item>1</item><item>2</item>"},
      {rec({{"tags", list({T("a"), T("b")})}}), "<item><tags>a</tags><tags>b</tags></item>"},
      {rec({{"@t", T("say \"hi\"")}}), "<item t=\"say &quot;hi&quot;\"></item>"},
      {rec({{"#text", T("it's")}}), "<item>it&apos;s</item>"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(value_to_xml(v, "item"), want) << value_literal(v);
}

// Names from the data never carry markup into the output.
TEST(ValueToXml, NamesFromDataCannotInjectMarkup) {
  Value v = rec({{"@x=\"1\" onload=\"evil", T("v")},
                 {"@ok", T("1")},
                 {"a><script>", T("s")},
                 {"#text", T("</item><evil/>")}});
  EXPECT_EQ(value_to_xml(v, "item"),
            "<item ok=\"1\"><item>v</item><item>s</item>&lt;/item&gt;&lt;evil/&gt;</item>");
  EXPECT_EQ(value_to_xml(T("x"), "bad name>"), "<item>x</item>");
  EXPECT_EQ(value_to_xml(T("x"), "n"), "<n>x</n>");
}

TEST(ValueToXml, DeepValuesNeedNoRecursion) {
  Value v = Value::make_int(1);
  for (int i = 0; i < 200000; ++i) v = (i % 2) ? rec({{"r", std::move(v)}}) : list({std::move(v)});
  std::string xml = value_to_xml(v, "e");
  EXPECT_EQ(xml.size(), 100000 * std::string("<r></r>").size() + std::string("<e></e>").size() + 1);
  EXPECT_EQ(xml.substr(0, 6), "<e><r>");
}

// ---------------------------------------------------------------------------
// Serialization of nodes

// Nodes from 0 (the root): optional names, properties and default values.
class Tree final : public Adapter {
 public:
  struct Node {
    std::optional<std::string> name;
    std::optional<NodeId> parent;
    std::vector<NodeId> children;
    PropertyList properties;
    std::optional<Value> value;
  };
  Tree() { nodes.push_back({}); }
  NodeId add(NodeId parent, std::optional<std::string> name, std::optional<Value> value = std::nullopt) {
    NodeId id = nodes.size();
    nodes.push_back({std::move(name), parent, {}, {}, std::move(value)});
    nodes[parent].children.push_back(id);
    return id;
  }
  std::vector<NodeId> children(NodeId n) const override { return nodes.at(n).children; }
  std::optional<std::string> name(NodeId n) const override { return nodes.at(n).name; }
  std::optional<NodeId> parent(NodeId n) const override { return nodes.at(n).parent; }
  std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
  PropertyList properties(NodeId n) const override { return nodes.at(n).properties; }
  std::optional<Value> default_value(NodeId n) const override { return nodes.at(n).value; }
  std::vector<Node> nodes;
};

struct ShapeCase {
  std::vector<const char*> names;
  const char* value;  // literal of node_to_value
  const char* json;
};

TEST(NodeToValue, NamesDecideListOrRecord) {
  const ShapeCase cases[] = {
      {{"0", "1", "2"}, "@(0; 1; 2)", "[0, 1, 2]"},
      {{"2", "0", "1"}, "@(1; 2; 0)", "[1, 2, 0]"},
      {{"1", "2"}, "%(\"1\" = 0; \"2\" = 1)", "{\"1\": 0, \"2\": 1}"},
      {{"10", "9"}, "%(\"9\" = 1; \"10\" = 0)", "{\"9\": 1, \"10\": 0}"},
      {{"07", "1"}, "%(\"1\" = 1; \"07\" = 0)", "{\"1\": 1, \"07\": 0}"},
      {{"0", "0"}, "%(\"0\" = 0; \"0\" = 1)", "{\"0\": 0, \"0\": 1}"},
      {{"a", "b", "a"}, "%(a = 0; b = 1; a = 2)", "{\"a\": 0, \"b\": 1, \"a\": 2}"},
      {{"0"}, "@(0)", "[0]"},
      {{"x"}, "%(x = 0)", "{\"x\": 0}"},
      {{"+7", "07", "7"}, "%(\"+7\" = 0; \"07\" = 1; \"7\" = 2)", "{\"+7\": 0, \"07\": 1, \"7\": 2}"},
      {{"-1", "0"}, "%(\"-1\" = 0; \"0\" = 1)", "{\"-1\": 0, \"0\": 1}"},
  };
  for (const ShapeCase& c : cases) {
    Tree t;
    for (std::size_t i = 0; i < c.names.size(); ++i) t.add(0, c.names[i], I(static_cast<int64_t>(i)));
    EXPECT_EQ(value_literal(node_to_value(t, 0)), c.value) << c.value;
    EXPECT_EQ(node_to_json(t, 0), c.json) << c.json;
  }
}

TEST(NodeToValue, LeavesPropertiesAndNames) {
  Tree t;
  EXPECT_TRUE(node_to_value(t, 0).is_null());  // no parts, no default value
  EXPECT_EQ(node_to_json(t, 0), "null");
  t.nodes[0].value = T("own");
  EXPECT_EQ(value_literal(node_to_value(t, 0)), "\"own\"");

  NodeId a = t.add(0, "a", I(1));
  t.add(0, std::nullopt, I(2));
  t.add(0, std::nullopt, I(3));
  t.nodes[0].properties = {{"a", I(9)}, {"p", I(4)}, {"p", I(5)}};
  t.nodes[0].name = "top";
  // A child wins over a property of its name; of two properties the first;
  // the default value of a node with parts is not used; the top's name is not asked.
  EXPECT_EQ(value_literal(node_to_value(t, 0)), "%(a = 1; \"\" = 2; \"\" = 3; p = 4)");
  EXPECT_EQ(node_to_json(t, 0), "{\"a\": 1, \"\": 2, \"\": 3, \"p\": 4}");
  EXPECT_EQ(value_literal(node_to_value(t, a)), "1");

  Tree q;
  q.add(0, "say \"hi\"\\", T("x\ny"));
  EXPECT_EQ(node_to_json(q, 0), "{\"say \\\"hi\\\"\\\\\": \"x\\ny\"}");
}

TEST(NodeToValue, DeepTreesNeedNoRecursion) {
  Tree t;
  NodeId n = 0;
  // Deep enough that a recursive walk would need a native frame per level; the JSON text of a
  // chain copies each level's text into its parent, so the depth stays moderate.
  constexpr int depth = 20000;
  for (int i = 0; i < depth; ++i) n = t.add(n, "d");
  t.nodes[n].value = I(1);
  std::string json = node_to_json(t, 0);
  EXPECT_EQ(json.size(), depth * std::string("{\"d\": }").size() + 1);
  EXPECT_FALSE(node_to_value(t, 0).is_null());
  EXPECT_EQ(node_to_xml(t, 0, "r").size(), depth * std::string("<d></d>").size() + 8);
}

TEST(SiblingCount, CountsOthersUnderTheParent) {
  Tree t;
  NodeId a = t.add(0, "a");
  EXPECT_EQ(sibling_count(t, 0), std::nullopt);
  EXPECT_EQ(sibling_count(t, a), 0u);
  t.add(0, "b");
  t.add(0, "c");
  EXPECT_EQ(sibling_count(t, a), 2u);
}

TEST(NodeToXml, ElementsEscapingAndProperties) {
  Tree t;
  t.add(0, "a", T("x & <y>"));
  t.add(0, std::nullopt, T("n"));
  t.add(0, "1st", Value::null());
  NodeId e = t.add(0, "empty");
  (void)e;
  t.nodes[0].properties = {{"a", I(9)}, {"p", I(1)}, {"p", I(2)}, {"bad name", T("q")}};
  EXPECT_EQ(node_to_xml(t, 0, "root"),
            "<root><a>x &amp; &lt;y&gt;</a><item>n</item><item></item><empty></empty>"
            "<p>1</p><p>2</p><item>q</item></root>");
  EXPECT_EQ(node_xml_fragment(t, 0),
            "<a>x &amp; &lt;y&gt;</a><item>n</item><item></item><empty></empty>");
  t.nodes[0].name = "doc";
  EXPECT_EQ(node_xml_fragment(t, 0).substr(0, 8), "<doc><a>");
  // A named node is one element, named "item" when its own name is no XML name.
  t.nodes[0].name = "b c";
  EXPECT_EQ(node_xml_fragment(t, 0), node_to_xml(t, 0, "item"));
  EXPECT_EQ(node_xml_fragment(t, 0).substr(0, 9), "<item><a>");
  Tree none;
  EXPECT_EQ(node_xml_fragment(none, 0), "");
  EXPECT_EQ(node_to_xml(none, 0, "x>y"), "<item></item>");
}

struct JsonCase {
  const char* source;
  const char* json;
  const char* xml;
};

TEST(NodeSerialization, JsonDocumentsRoundTrip) {
  const JsonCase cases[] = {
      {R"({"b": 1, "a": [true, null, "t"]})", R"({"b": 1, "a": [true, null, "t"]})",
       "<b>1</b><a><item>true</item><item></item><item>t</item></a>"},
      {R"([1.5, {"x": "<&>"}])", R"([1.5, {"x": "<&>"}])",
       "<item>1.5</item><item><x>&lt;&amp;&gt;</x></item>"},
      {R"({"f": 1e300, "g": 0.1})", R"({"f": 1e+300, "g": 0.1})", "<f>1e+300</f><g>0.1</g>"},
  };
  for (const JsonCase& c : cases) {
    auto adapter = parse_json(c.source);
    ASSERT_TRUE(adapter) << c.source;
    EXPECT_EQ(node_to_json(*adapter, adapter->root()), c.json) << c.source;
    EXPECT_EQ(node_xml_fragment(*adapter, adapter->root()), c.xml) << c.source;
  }
}

}  // namespace
}  // namespace tolvo
