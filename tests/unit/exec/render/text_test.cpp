// The koine text writer over small document trees and JSON documents: the markup of every block
// word in the four kinds, the texts a block owns, the helpers, escaping and the depth bound.
#include "exec/render/text.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/doc_tree.h"
#include "formats/json/adapter.h"

namespace tolvo {
namespace {

using doctest::DocTreeAdapter;
using K = RenderKind;

// A document and the node to render.
struct Doc {
  DocTreeAdapter tree;
  NodeId top = 0;
};
using Build = std::function<void(Doc&)>;

// A section "Intro" at "level" 9, holding a section "Inner" without a level.
void deep_sections(Doc& d) {
  d.top = d.tree.add(0, "section");
  d.tree.prop(d.top, "lemma", "Intro");
  d.tree.meta(d.top, "level", Value::make_int(9));
  NodeId inner = d.tree.add(d.top, "section");
  d.tree.prop(inner, "lemma", "Inner");
}

void section_at_level(Doc& d, std::int64_t level) {
  d.top = d.tree.add(0, "section");
  d.tree.prop(d.top, "lemma", "Intro");
  d.tree.meta(d.top, "level", Value::make_int(level));
}

// Section A holding section B holding the paragraph "body".
void nested_sections(Doc& d) {
  d.top = d.tree.add(0, "section");
  d.tree.prop(d.top, "lemma", "A");
  NodeId b = d.tree.add(d.top, "section");
  d.tree.prop(b, "lemma", "B");
  d.tree.add(b, "paragraph", "body");
}

void verbatim(Doc& d, const char* lang) {
  d.top = d.tree.add(0, "verbatim", "a<b");
  if (lang) d.tree.meta(d.top, "lang", lang);
}

// A quotation whose text is its paragraph's and its attribution's.
void quotation(Doc& d, const char* hypograph) {
  d.top = d.tree.add(0, "blockquote", Value::make_text(std::string("Wisdom.\n") + hypograph));
  d.tree.add(d.top, "paragraph", "Wisdom.");
  d.tree.prop(d.top, "hypograph", hypograph);
}

// Items a and b; b holds an ordered list of one item x numbered 4.
void nested_lists(Doc& d) {
  d.top = d.tree.add(0, "unordered-list", "a\nb\nx");
  d.tree.add(d.top, "unordered-item", "a");
  NodeId b = d.tree.add(d.top, "unordered-item", "b\nx");
  NodeId inner = d.tree.add(b, "ordered-list", "x");
  NodeId x = d.tree.add(inner, "ordered-item", "x");
  d.tree.prop(x, "taxis", Value::make_int(4));
}

// An item of two paragraphs and no own text, then an empty item.
void items_without_text(Doc& d) {
  d.top = d.tree.add(0, "unordered-list");
  NodeId item = d.tree.add(d.top, "unordered-item", "p1\np2");
  d.tree.add(item, "paragraph", "p1");
  d.tree.add(item, "paragraph", "p2");
  d.tree.add(d.top, "unordered-item");
}

void ordered_from(Doc& d, std::optional<std::int64_t> taxis) {
  d.top = d.tree.add(0, "ordered-list");
  NodeId first = d.tree.add(d.top, "ordered-item", "one");
  if (taxis) d.tree.prop(first, "taxis", Value::make_int(*taxis));
  d.tree.add(d.top, "ordered-item", "two");
}

void definition(Doc& d, std::optional<const char*> text) {
  d.top = d.tree.add(0, "unordered-list");
  NodeId item = text ? d.tree.add(d.top, "unordered-item", *text) : d.tree.add(d.top, "unordered-item");
  d.tree.prop(item, "lemma", "cat");
}

void empty_list(Doc& d) { d.top = d.tree.add(0, "unordered-list"); }

// Data from the source in every place the html kind writes it.
void markup_in_data(Doc& d) {
  d.top = d.tree.add(0, "section");
  d.tree.prop(d.top, "lemma", "<h1>T&C</h1>");
  d.tree.add(d.top, "paragraph", "</p><script>x</script>");
  NodeId quote = d.tree.add(d.top, "blockquote", "<i>own</i>");
  d.tree.prop(quote, "hypograph", "<b>who</b>");
  NodeId list = d.tree.add(d.top, "ordered-list");
  d.tree.prop(list, "lemma", "a<b");
  NodeId item = d.tree.add(list, "ordered-item", "</li>");
  d.tree.prop(item, "taxis", Value::make_int(2));
  NodeId code = d.tree.add(d.top, "verbatim", "</code>");
  d.tree.meta(code, "lang", "x\" onclick='y");
}

// A paragraph, a token, a footnote and an unnamed node holding a paragraph.
void mixed_names(Doc& d) {
  d.top = d.tree.add(0, std::nullopt);
  d.tree.add(d.top, "paragraph", "p");
  d.tree.add(d.top, "token", "tok");
  d.tree.add(d.top, "footnote", Value::make_int(7));
  NodeId unnamed = d.tree.add(d.top, std::nullopt, "unnamed text");
  d.tree.add(unnamed, "sentence", "s");
  d.tree.add(d.top, "paragraph", "");
}

// 200 nested unnamed nodes, each with its number as text.
void deep_chain(Doc& d) {
  NodeId at = 0;
  for (int i = 0; i < 200; ++i) at = d.tree.add(at, std::nullopt, Value::make_text("t" + std::to_string(i)));
  d.top = 1;
}

struct WriterCase {
  const char* label;
  Build build;
  RenderKind kind;
  std::string want;
};

class KoineWriterCases : public ::testing::TestWithParam<WriterCase> {};

TEST_P(KoineWriterCases, RendersTheNode) {
  const WriterCase& c = GetParam();
  Doc d;
  c.build(d);
  EXPECT_EQ(render_node(d.tree, d.top, c.kind), c.want) << c.label;
}

const WriterCase kWriterCases[] = {
    {"level above six", deep_sections, K::Markdown, "###### Intro\n\n###### Inner"},
    {"level zero", [](Doc& d) { section_at_level(d, 0); }, K::Markdown, "# Intro"},
    {"level negative", [](Doc& d) { section_at_level(d, -3); }, K::Markdown, "# Intro"},
    {"sections html", nested_sections, K::Html, "<h1>A</h1>\n\n<h2>B</h2>\n\n<p>body</p>"},
    {"sections text", nested_sections, K::Text, "A\n\nB\n\nbody"},
    {"sections vemra", nested_sections, K::Vemra, "@@@!solmira\n\n@# A\n\n@## B\n\nbody\n\n##@\n\n#@"},
    {"verbatim markdown", [](Doc& d) { verbatim(d, "abc"); }, K::Markdown, "```abc\na<b\n```"},
    {"verbatim html", [](Doc& d) { verbatim(d, "abc"); }, K::Html,
     "<pre><code class=\"language-abc\">a&lt;b</code></pre>"},
    {"verbatim html no lang", [](Doc& d) { verbatim(d, nullptr); }, K::Html, "<pre><code>a&lt;b</code></pre>"},
    {"verbatim vemra", [](Doc& d) { verbatim(d, "abc"); }, K::Vemra, "@@@!solmira\n\n@@@\"\na<b\n\"@@@.abc"},
    {"verbatim text", [](Doc& d) { verbatim(d, "abc"); }, K::Text, "a<b"},
    {"quotation markdown", [](Doc& d) { quotation(d, "Seneca"); }, K::Markdown,
     "> Wisdom.\n>\n> \u2014 Seneca"},
    {"quotation dashed", [](Doc& d) { quotation(d, "\u2014 Seneca"); }, K::Markdown,
     "> Wisdom.\n>\n> \u2014 Seneca"},
    {"quotation text", [](Doc& d) { quotation(d, "Seneca"); }, K::Text, "Wisdom.\n\u2014 Seneca"},
    {"quotation html", [](Doc& d) { quotation(d, "Seneca"); }, K::Html,
     "<blockquote>\n<p>Wisdom.</p>\n<footer>Seneca</footer>\n</blockquote>"},
    {"quotation vemra", [](Doc& d) { quotation(d, "Seneca"); }, K::Vemra,
     "@@@!solmira\n\n@\"/\nWisdom.\n/\"@ Seneca"},
    {"nested lists markdown", nested_lists, K::Markdown, "- a\n- b\n  4. x"},
    {"nested lists html", nested_lists, K::Html,
     "<ul>\n<li>a</li>\n<li>b\n<ol start=\"4\">\n<li>x</li>\n</ol></li>\n</ul>"},
    {"nested lists vemra", nested_lists, K::Vemra,
     "@@@!solmira\n\n@--\n@-\na\n-@\n@-\nb\n\n@..\n@.-(4)\nx\n-.@\n..@\n-@\n--@"},
    {"items without text", items_without_text, K::Markdown, "- p1\n\n  p2\n-"},
    {"ordered from three", [](Doc& d) { ordered_from(d, 3); }, K::Html,
     "<ol start=\"3\">\n<li>one</li>\n<li>two</li>\n</ol>"},
    {"ordered from one", [](Doc& d) { ordered_from(d, 1); }, K::Html, "<ol>\n<li>one</li>\n<li>two</li>\n</ol>"},
    {"ordered unnumbered", [](Doc& d) { ordered_from(d, std::nullopt); }, K::Markdown, "1. one\n2. two"},
    {"ordered numbered", [](Doc& d) { ordered_from(d, 10); }, K::Text, "10. one\n2. two"},
    {"definition", [](Doc& d) { definition(d, "cat: a feline"); }, K::Vemra,
     "@@@!solmira\n\n@::;\n@:: cat\n@;\na feline\n;@\n::@\n;::@"},
    {"definition empty body", [](Doc& d) { definition(d, std::nullopt); }, K::Vemra,
     "@@@!solmira\n\n@::;\n@:: cat\n@;\n\u2014\n;@\n::@\n;::@"},
    {"definition lemma only", [](Doc& d) { definition(d, "cat"); }, K::Vemra,
     "@@@!solmira\n\n@::;\n@:: cat\n@;\ncat\n;@\n::@\n;::@"},
    {"empty list markdown", empty_list, K::Markdown, ""},
    {"empty list vemra", empty_list, K::Vemra, "@@@!solmira\n\n@--\n--@"},
    {"empty list html", empty_list, K::Html, "<ul>\n</ul>"},
    {"names", mixed_names, K::Markdown, "p\n\n7\n\ns"},
    {"names html", mixed_names, K::Html, "<p>p</p>\n\n<p>7</p>\n\n<p>s</p>"},
    {"only a token", [](Doc& d) { d.top = d.tree.add(0, "token", "t"); }, K::Vemra, ""},
    {"depth bound", deep_chain, K::Markdown, "t129"},
    {"html escapes data", markup_in_data, K::Html,
     "<h1>&lt;h1&gt;T&amp;C&lt;/h1&gt;</h1>\n\n<p>&lt;/p&gt;&lt;script&gt;x&lt;/script&gt;</p>\n\n"
     "<blockquote>\n&lt;i&gt;own&lt;/i&gt;\n<footer>&lt;b&gt;who&lt;/b&gt;</footer>\n</blockquote>\n\n"
     "<p>a&lt;b</p>\n\n<ol start=\"2\">\n<li>&lt;/li&gt;</li>\n</ol>\n\n"
     "<pre><code class=\"language-x&quot; onclick=&#39;y\">&lt;/code&gt;</code></pre>"},
};

INSTANTIATE_TEST_SUITE_P(Blocks, KoineWriterCases, ::testing::ValuesIn(kWriterCases));

TEST(KoineWriter, SectionDepthIsBackToZeroAfterTheTopNode) {
  Doc d;
  nested_sections(d);
  KoineWriter writer{d.tree, K::Vemra};
  const KoineBlocks blocks = koine_blocks(writer, d.top, 1, 0);
  EXPECT_EQ(writer.section_depth, 0u);
  EXPECT_EQ(blocks, (KoineBlocks{"@# A", "@## B", "body", "##@", "#@"}));
}

TEST(KoineWriter, OwnTextDropsHeadingChildTextsAndAttribution) {
  DocTreeAdapter tree;
  const NodeId quote = tree.add(0, "blockquote", "Head\nmine  \nchild one\nchild two\nWho");
  tree.prop(quote, "lemma", "Head");
  tree.prop(quote, "hypograph", "Who");
  tree.add(quote, "paragraph", "child one");
  tree.add(quote, "paragraph", "");
  tree.add(quote, "paragraph", "child two");
  EXPECT_EQ(own_text(tree, quote), "mine");
  // A text in another order keeps what does not match.
  const NodeId other = tree.add(0, "blockquote", "child\nHead");
  tree.prop(other, "lemma", "Head");
  tree.add(other, "paragraph", "x");
  EXPECT_EQ(own_text(tree, other), "child\nHead");
  // An item keeps its lemma: a definition body is cut by it later.
  const NodeId item = tree.add(0, "unordered-item", "cat\u00a0\n");
  tree.prop(item, "lemma", "cat");
  EXPECT_EQ(own_text(tree, item), "cat");
}

TEST(KoineWriter, MistypedPropertiesCountAsAbsent) {
  DocTreeAdapter tree;
  const NodeId section = tree.add(0, "section");
  tree.prop(section, "lemma", Value::make_int(5));
  tree.meta(section, "level", "3");
  const NodeId list = tree.add(0, "ordered-list");
  tree.prop(tree.add(list, "ordered-item", "a"), "taxis", "7");
  const NodeId code = tree.add(0, "verbatim", "c");
  tree.meta(code, "lang", Value::make_int(1));
  EXPECT_EQ(render_node(tree, section, K::Markdown), "# ");
  EXPECT_EQ(render_node(tree, list, K::Markdown), "1. a");
  EXPECT_EQ(render_node(tree, code, K::Markdown), "```\nc\n```");
}

TEST(KoineHelpers, EscapeAttributionJoinAndPrefix) {
  EXPECT_EQ(koine_escape("a&b<c>d\"e'"), "a&amp;b&lt;c&gt;d\"e'");
  EXPECT_EQ(koine_paragraph(K::Html, "<x>"), "<p>&lt;x&gt;</p>");
  EXPECT_EQ(koine_paragraph(K::Vemra, "<x>"), "<x>");
  const std::pair<const char*, const char*> attributions[] = {
      {"Seneca", "\u2014 Seneca"}, {"\u2014 S", "\u2014 S"}, {"\u2013 S", "\u2013 S"}, {"-S", "-S"}, {"", "\u2014 "}};
  for (const auto& [in, want] : attributions) EXPECT_EQ(koine_attribution(in), want) << in;
  EXPECT_EQ(koine_join_blocks({"a", "- b", "12. c", "12.d", "x"}), "a\n- b\n12. c\n\n12.d\n\nx");
  EXPECT_EQ(koine_join_blocks({}), "");
  const std::tuple<const char*, const char*, const char*, const char*> prefixes[] = {
      {"", "- ", "  ", "-"},
      {"a\n\nb", "- ", "  ", "- a\n\n  b"},
      {"a\r\nb  \n", "> ", "> ", "> a\n> b"},
      {"a\n", "1. ", "   ", "1. a"},
      {"\n", "> ", "> ", ">"},
  };
  for (const auto& [text, first, other, want] : prefixes) EXPECT_EQ(prefix_lines(text, first, other), want) << text;
}

TEST(KoineWriter, JsonKeysAreParagraphsOfTheirText) {
  auto parsed = parse_json(R"({"title": "A <b>", "n": 2.5, "obj": {"k": "v"}, "list": [1, "x"],
                               "unordered-list": ["a", "b"], "verbatim": "x<y"})");
  ASSERT_TRUE(parsed);
  const JsonAdapter& doc = *parsed;
  // A named container is no block word and has no text of its own: it gives nothing.
  EXPECT_EQ(render_node(doc, doc.root(), K::Markdown), "A <b>\n\n2.5\n\n- a\n- b\n\n```\nx<y\n```");
  EXPECT_EQ(render_node(doc, doc.root(), K::Html),
            "<p>A &lt;b&gt;</p>\n\n<p>2.5</p>\n\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n\n"
            "<pre><code>x&lt;y</code></pre>");
  EXPECT_EQ(render_node(doc, *doc.node_at_pointer(doc.root(), "/obj"), K::Text), "");
}

}  // namespace
}  // namespace tolvo
