// What blocks answer: properties, metadata, traits, links, resolution,
// citations and addresses.
#include <gtest/gtest.h>

#include "text/model/drafts.h"

namespace tolvo {
namespace {

std::string shown(const std::optional<Value>& value) {
    if (!value) return "none";
    switch (value->kind()) {
        case ValueKind::Null: return "null";
        case ValueKind::Bool: return value->as_bool() ? "true" : "false";
        case ValueKind::Int: return std::to_string(value->as_int());
        case ValueKind::Text: return value->as_text();
        case ValueKind::List: {
            std::string out = "[";
            for (const Value& item : value->as_list()) out += (out.size() > 1 ? ", " : "") + shown(item);
            return out + "]";
        }
        case ValueKind::Record: {
            std::string out = "{";
            for (const RecordEntry& e : value->as_record()) out += (out.size() > 1 ? ", " : "") + e.name + ": " + shown(e.value);
            return out + "}";
        }
        default: return "?";
    }
}

// Settings as "key=value" pieces joined by ";": base, canon, source, title,
// keyword (repeatable), category, scheme.
void apply_settings(TextModel& model, const std::string& settings) {
    DocumentMeta meta;
    for (const std::string& piece : test::split_on(settings, ';')) {
        const std::size_t eq = piece.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = piece.substr(0, eq), value = piece.substr(eq + 1);
        if (key == "base") model.set_base_url(value);
        if (key == "canon") model.set_canonical_url(value);
        if (key == "source") model.set_source_name(value);
        if (key == "scheme") model.set_cite_scheme(value);
        if (key == "title") meta.title = value;
        if (key == "keyword") meta.add_keyword(value);
        if (key == "category") meta.category = value;
    }
    model.set_meta(std::move(meta));
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The answer of one question, as text.
std::string answer(const TextModel& model, NodeId node, const std::string& question) {
    const std::size_t blank = question.find(' ');
    const std::string op = question.substr(0, blank);
    const std::string arg = blank == std::string::npos ? "" : question.substr(blank + 1);
    if (op == "prop") return shown(model.property(node, arg));
    if (op == "meta") return shown(model.metadata(node, arg));
    if (op == "value") return shown(model.default_value(node));
    if (op == "traits") return joined(model.traits(node));
    if (op == "links" || op == "backlinks") {
        std::vector<std::string> out;
        for (const Link& l : op == "links" ? model.links(node) : model.backlinks(node))
            out.push_back(l.label + ">" + model.text_node_path(l.node));
        return joined(out);
    }
    if (op == "resolve") {
        const std::optional<std::string_view> label = arg.empty() ? std::nullopt : std::optional<std::string_view>(arg);
        const std::optional<NodeId> target = model.resolve(node, "target", label);
        return target ? model.text_node_path(*target) : "none";
    }
    if (op == "resolve_all") {
        const std::optional<ExternalReference> ref = model.resolve_all(node, "target", std::nullopt);
        if (!ref) return "none";
        return ref->first + (ref->second ? " # " + *ref->second : "");
    }
    return "unknown question " + op;
}

struct AnswerCase {
    const char* name;
    const char* drafts;
    const char* settings;
    const char* node;
    const char* question;
    const char* expected;
};

class AnswerRows : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerRows, Answers) {
    const AnswerCase& c = GetParam();
    TextModel model = test::model_of(c.drafts);
    apply_settings(model, c.settings);
    const NodeId node = test::node_at(model, c.node);
    ASSERT_NE(node, UINT64_MAX) << "no node " << c.node << " in " << testing::PrintToString(test::outline(model));
    EXPECT_EQ(answer(model, node, c.question), c.expected);
}

constexpr const char* kRefs =
    "p Intro\nindex term\nanchor in-index\n"
    "p Second words\nid para2\n"
    "p links\nref 1 #in-index\nref 1 #para2\nref 0 other.html#frag\nref 0 #x\nref 0 mailto:a@b.c\ncit k1\n"
    "bib k1 A book";

constexpr const char* kCite =
    "h 1 Part\nh 2 Chapter\np alpha beta\nmilestone page 12 6\nmilestone line 3 0\np gamma\n"
    "p delta\ncallout 0 n1 2\nopen note n1 0\ntext foot\nclose";

INSTANTIATE_TEST_SUITE_P(
    Blocks, AnswerRows,
    ::testing::Values(
        // resolve "point" and "block" through an anchor
        AnswerCase{"resolve_plain", kRefs, "", "/paragraph[3]/ref[1]", "resolve", "/paragraph[1]/anchor"},
        AnswerCase{"resolve_point_anchor", kRefs, "", "/paragraph[3]/ref[1]", "resolve point", "/paragraph[1]/anchor"},
        AnswerCase{"resolve_block_of_anchor", kRefs, "", "/paragraph[3]/ref[1]", "resolve block", "/paragraph[1]"},
        AnswerCase{"resolve_point_paragraph", kRefs, "", "/paragraph[3]/ref[2]", "resolve point", "none"},
        AnswerCase{"resolve_block_paragraph", kRefs, "", "/paragraph[3]/ref[2]", "resolve block", "/paragraph[2]"},
        AnswerCase{"resolve_other_label", kRefs, "", "/paragraph[3]/ref[2]", "resolve near", "none"},
        AnswerCase{"resolve_cit", kRefs, "", "/paragraph[3]/cit", "resolve", "/bib"},
        AnswerCase{"links_ref", kRefs, "", "/paragraph[3]/ref[2]", "links", "ref>/paragraph[2]"},
        AnswerCase{"backlinks_target", kRefs, "", "/paragraph[2]", "backlinks", "ref>/paragraph[3]/ref[2]"},
        // outside references
        AnswerCase{"resolve_all_canonical", kRefs, "base=https://b.org/x/;canon=https://c.org/book/index.html",
                   "/paragraph[3]/ref[3]", "resolve_all", "https://c.org/book/other.html # frag"},
        AnswerCase{"resolve_all_base", kRefs, "base=https://b.org/x/", "/paragraph[3]/ref[3]", "resolve_all",
                   "https://b.org/x/other.html # frag"},
        AnswerCase{"resolve_all_no_base", kRefs, "", "/paragraph[3]/ref[3]", "resolve_all", "none"},
        AnswerCase{"resolve_all_fragment_only", kRefs, "base=https://b.org/", "/paragraph[3]/ref[4]", "resolve_all", "none"},
        AnswerCase{"resolve_all_other_scheme", kRefs, "base=https://b.org/", "/paragraph[3]/ref[5]", "resolve_all", "none"},
        AnswerCase{"resolve_all_internal", kRefs, "base=https://b.org/", "/paragraph[3]/ref[1]", "resolve_all", "none"},
        AnswerCase{"resolve_all_cit", kRefs, "base=https://b.org/", "/paragraph[3]/cit", "resolve_all", "none"},
        // "resolved" and "level"
        AnswerCase{"resolved_internal", kRefs, "", "/paragraph[3]/ref[1]", "meta resolved", "true"},
        AnswerCase{"resolved_outside", kRefs, "", "/paragraph[3]/ref[3]", "meta resolved", "none"},
        AnswerCase{"resolved_cit", kRefs, "", "/paragraph[3]/cit", "meta resolved", "true"},
        AnswerCase{"resolved_dangling_callout", "p x\ncallout 0 none", "", "/paragraph/footnote", "meta resolved", "false"},
        AnswerCase{"level_heading", "h 1 A\nh 2 B", "", "/section/section", "meta level", "2"},
        AnswerCase{"level_paragraph", "p x", "", "/paragraph", "meta level", "none"},
        // "body", values and other properties
        AnswerCase{"body_item", "open ul\nopen item Term\ntext the rest\nclose\nclose", "", "/unordered-list/unordered-item",
                   "prop body", "the rest"},
        AnswerCase{"body_title_only", "h 1 Alone", "", "/section", "prop body", "none"},
        AnswerCase{"body_without_attribution", "open blockquote\ntext said\nclose Someone", "", "/blockquote", "prop body", "said"},
        AnswerCase{"ord_item", "open ol 5\nopen item\ntext a\nclose\nclose", "", "/ordered-list/ordered-item", "prop ord", "5"},
        AnswerCase{"attribute_list", "p x\nattrs k=1 k=2 j=3", "", "/paragraph", "prop k", "[1, 2]"},
        AnswerCase{"attribute_one", "p x\nattrs k=1 k=2 j=3", "", "/paragraph", "prop j", "3"},
        AnswerCase{"root_title", "h 1 Preface", "", "/", "prop title", "none"},
        AnswerCase{"root_tags", "p x", "keyword=Poetry;keyword=poetry;keyword=Old Age", "/", "prop tags",
                   "[Poetry, Old Age]"},
        AnswerCase{"link_record", "h 1 Preface\np one two", "source=book.html", "/section/paragraph", "prop link",
                   "{title: Preface, href: book.html#:~:text=one%20two, text: one two}"},
        AnswerCase{"ref_value", kRefs, "", "/paragraph[3]/ref[2]", "value", "Second words"},
        AnswerCase{"anchor_of_block", kRefs, "", "/paragraph[2]", "prop anchor", "para2"},
        // traits
        AnswerCase{"traits_root", "p x", "keyword=Old Age;keyword=old-age!;keyword=!!;category=Verse & Prose", "/", "traits",
                   "tag:Old-Age tag:old-age category:Verse-Prose"},
        AnswerCase{"traits_paragraph_with_id", "p x\nid p1\nclasses a b a", "", "/paragraph", "traits", "block a b target"},
        AnswerCase{"traits_callout", "p x\ncallout 0 gone", "", "/paragraph/footnote", "traits", "deixis dangling"},
        AnswerCase{"traits_note_body", "open note n 0\ntext x\nclose", "", "/footnote", "traits", "block note"},
        AnswerCase{"traits_aside_body", "open note n 2\ntext x\nclose", "", "/aside", "traits", "block"},
        AnswerCase{"traits_table", "table rows=a", "", "/ordered-list", "traits", "block tabula"},
        AnswerCase{"traits_anchor", "p x\nanchor", "", "/paragraph/anchor", "traits", "target"},
        AnswerCase{"traits_verse", "verse a", "", "/verse/strophe", "traits", ""},
        AnswerCase{"traits_dangling_ref", "p x\nref 1 #nowhere", "", "/paragraph/ref", "traits", "dangling"},
        // addresses
        AnswerCase{"href_pdf_base", "p one two\nid p1", "base=https://ex.org/book.pdf", "/paragraph", "prop href",
                   "https://ex.org/book.pdf"},
        AnswerCase{"href_html_own_id", "p one two\nid p1", "base=https://ex.org/book.html", "/paragraph", "prop href",
                   "https://ex.org/book.html#p1"},
        AnswerCase{"href_ancestor_words", "open blockquote\nid s1\np a b\nclose", "base=https://ex.org/dir/",
                   "/blockquote/paragraph", "prop href", "https://ex.org/dir/#s1:~:text=a%20b"},
        AnswerCase{"href_thirteen_words", "p w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13", "source=notes",
                   "/paragraph", "prop href", "notes#:~:text=w1%20w2%20w3%20w4%20w5%20w6,w8%20w9%20w10%20w11%20w12%20w13"},
        AnswerCase{"href_none", "p x", "", "/paragraph", "prop href", "none"},
        AnswerCase{"href_root", "p x", "source=book.html", "/", "prop href", "book.html"},
        // citations
        AnswerCase{"cite_after_milestone", kCite, "", "/section/section/paragraph[2]", "prop cite", "12"},
        AnswerCase{"cite_before_milestone", kCite, "", "/section/section/paragraph[1]", "prop cite", "Part / Chapter"},
        AnswerCase{"cite_other_scheme", kCite, "scheme=line", "/section/section/paragraph[2]", "prop cite", "3"},
        AnswerCase{"cite_unknown_scheme", kCite, "scheme=folio", "/section/section/paragraph[2]", "prop cite",
                   "Part / Chapter"},
        AnswerCase{"cite_section_container", kCite, "", "/section", "prop cite", "12"},
        AnswerCase{"cite_note_as_callout", kCite, "", "/footnote", "prop cite", "12"},
        AnswerCase{"cite_headings_only", "h 1 Book\np x", "", "/section/paragraph", "prop cite", "Book"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(Answers, Slugify) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"Three Small Words", "Three-Small-Words"}, {"  lead", "lead"}, {"a  ,; b", "a-b"}, {"--!!--", ""},
        {"\xC3\xA9t\xC3\xA9 v1.2_x+", "\xC3\xA9t\xC3\xA9-v1.2_x+"}, {"end - ", "end"}};
    for (const auto& [text, slug] : rows) EXPECT_EQ(slugify(text), slug) << text;
}

TEST(Answers, MetadataAndSettings) {
    DocumentMeta meta;
    meta.set("creator", "Anna  K");
    meta.set("creator", "Boris");
    meta.set("creator", "   ");
    meta.set("", "x");
    EXPECT_EQ(shown(meta_entry_value(meta.entries, "creator")), "[Anna K, Boris]");
    meta.set("lang", "en");
    EXPECT_EQ(shown(meta_entry_value(meta.entries, "lang")), "en");
    TextModel model = TextModel::from_plain_text("x");
    model.set_base_url("https://ex.org/a");
    ASSERT_TRUE(model.base_url);
    model.set_base_url("relative/path");
    EXPECT_FALSE(model.base_url);
    EXPECT_EQ(model.set_modernize_scheme("nope"), "modernize: unknown spelling table 'nope' (ru-1918/\xD0\xB4\xD0\xBE\xD1\x80\xD0\xB5\xD1\x84\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xBD\xD0\xB0\xD1\x8F, long-s)");
    EXPECT_FALSE(model.modernize_scheme);
    EXPECT_EQ(model.set_modernize_scheme("long-s"), std::nullopt);
    model.set_meta(std::move(meta));
    EXPECT_EQ(shown(model.metadata(0, "creator")), "[Anna K, Boris]");
}

TEST(Answers, EachPositionCitesTheMilestoneBeforeIt) {
    std::vector<DraftBlock> drafts;
    for (int i = 0; i < 2000; ++i) {
        drafts.push_back(draft::Paragraph{"p"});
        drafts.push_back(draft::Milestone{kAtEnd, "page", std::to_string(i)});
    }
    const TextModel model = TextModel::build(std::move(drafts));
    // Each paragraph cites the milestone of the paragraph before it.
    for (BlockIndex b = 3; b < model.blocks.size(); b += 2)
        ASSERT_EQ(model.block_cite(b), std::to_string((b - 3) / 2)) << b;
}

TEST(Answers, NotesCalledOutInEachOtherCiteNothing) {
    // Note a is called out only inside note b, and b only inside a: neither
    // has a place in the text. Note c is called out in the text.
    std::vector<DraftBlock> drafts;
    drafts.push_back(draft::Paragraph{"text"});
    drafts.push_back(draft::Milestone{kAtEnd, "page", "7"});
    drafts.push_back(draft::Callout{0, false, std::nullopt, "c"});
    for (const auto& [id, called] : {std::pair{"a", "b"}, std::pair{"b", "a"}, std::pair{"c", ""}}) {
        drafts.push_back(draft::Open{std::nullopt, container::Note{id, false, 0}});
        drafts.push_back(draft::Paragraph{std::string("in ") + id});
        if (*called != 0) drafts.push_back(draft::Callout{0, false, std::nullopt, called});
        drafts.push_back(draft::Close{std::nullopt});
    }
    const TextModel model = TextModel::build(std::move(drafts));
    std::vector<BlockIndex> notes;
    for (BlockIndex b = 0; b < model.blocks.size(); ++b)
        if (model.block(b).kind == TextBlockKind::Footnote && !model.block(b).has(TextBlock::kCallout)) notes.push_back(b);
    ASSERT_EQ(notes.size(), 3U);
    EXPECT_EQ(model.block_cite(notes[0]), std::nullopt);
    EXPECT_EQ(model.block_cite(notes[1]), std::nullopt);
    EXPECT_EQ(model.block_cite(notes[1] + 1), std::nullopt);  // the paragraph inside b
    EXPECT_EQ(model.block_cite(notes[2]), "7");
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

TEST(Answers, WalkPathEstimates) {
    const TextModel model = test::model_of("h 1 A\np x\np y\nh 1 B");
    StepRequest request;
    EXPECT_FALSE(model.walk_path(std::vector<std::string>{"section"}, request));  // two sections share the name
    request.name = "paragraph";
    const std::optional<Estimate> none_here = model.walk_path({}, request);
    ASSERT_TRUE(none_here);
    EXPECT_EQ(none_here->nodes, (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    request.descendants = true;
    const std::optional<Estimate> below = model.walk_path({}, request);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->nodes, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
    EXPECT_EQ(below->latency, Latency::Memory);
}

constexpr const char* kCitedBook =
    "p See [1].\ncit 1\nref 1 here\nanchor here\n"
    "p [1] Author, Anne. Book of Days. Chicago: Example Press, 2010.";

TEST(References, UnknownStandardLeavesTheBlocks) {
    TextModel model = test::model_of(kCitedBook);
    const std::vector<std::string> before = test::outline(model);
    const std::expected<std::size_t, std::string> found = model.find_references("GOST");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "unknown standard GOST for references= \u2014 this build reads gost, gb7714, cmos, ams");
    EXPECT_EQ(test::outline(model), before);
    EXPECT_TRUE(model.bib_aliases.empty());
}

TEST(References, EntriesRelinkEveryCitation) {
    TextModel model = test::model_of(kCitedBook);
    ASSERT_TRUE(model.block(2).has(TextBlock::kDangling));  // the reader's citation, before the list is read
    const std::expected<std::size_t, std::string> found = model.find_references("cmos");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, 1U);
    const TextBlock& entry = model.block(5);
    EXPECT_EQ(entry.kind, TextBlockKind::Bib);
    EXPECT_EQ(entry.more().onym, "1");
    EXPECT_EQ(model.own_text(5), "[1] Author, Anne. Book of Days. Chicago: Example Press, 2010.");
    // The reader's citation and the one found in the text both reach the entry, once each;
    // the anchor keeps its one referrer.
    EXPECT_EQ(entry.more().referrers, (std::vector<BlockIndex>{2, 6}));
    EXPECT_FALSE(model.block(2).has(TextBlock::kDangling));
    EXPECT_EQ(model.block(4).more().referrers, (std::vector<BlockIndex>{3}));
    EXPECT_EQ(model.anchor_ids.at("here"), 4U);
    EXPECT_EQ(shown(model.property(5, "auctor")), "Author, Anne");
    EXPECT_EQ(shown(model.property(5, "titulus")), "Book of Days");
}

TEST(References, AliasesAlreadySetStay) {
    TextModel model = test::model_of(kCitedBook);
    model.set_bib_aliases({{"writer", "author"}});
    ASSERT_TRUE(model.find_references("cmos"));
    EXPECT_EQ(model.bib_aliases, (std::unordered_map<std::string, std::string>{{"writer", "author"}}));
    EXPECT_EQ(shown(model.property(5, "writer")), "Author, Anne");
    EXPECT_EQ(shown(model.property(5, "auctor")), "none");
}

}  // namespace
}  // namespace tolvo
