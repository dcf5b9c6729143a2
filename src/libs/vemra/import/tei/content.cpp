// Running text: the inline vocabulary of TEI mapped onto sims, annotated
// elements handed to their handlers, breaks, gaps, inline lists and notes.
#include <array>
#include <algorithm>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/text/helpers.h"
#include "unicode/case.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::tei {
namespace {

constexpr std::array<std::string_view, 9> kIgnoredStrays{"cit", "l", "p", "q", "sp", "note", "quote", "person",
                                                         "persName"};
constexpr std::array<std::string_view, 8> kNameElements{"rs",      "seg",      "name",     "date",
                                                        "dateRange", "orgName", "persName", "placeName"};
constexpr std::array<std::string_view, 6> kAnnotationSims{"sic", "corr", "gloss", "label", "unclear", "supplied"};
constexpr std::array<std::string_view, 11> kJoinedBlocks{"p",      "ab",     "div",    "text",   "body",    "head",
                                                         "opener", "closer", "salute", "signed", "dateline"};
constexpr std::array<std::string_view, 20> kTransparent{
    "w",     "ex",       "add",     "num",     "time",     "span",     "abbr",     "role",      "expan",    "actor",
    "author", "measure", "surname", "genName", "addName", "forename", "roleName", "nameLink", "roleDesc", "mentioned"};
constexpr std::array<std::string_view, 11> kContentDroppedWhole{"desc", "space",   "figure",     "metamark", "idno",
                                                         "reg",  "listBibl", "listPerson", "castList", "castGroup",
                                                         "fw"};
constexpr std::array<std::string_view, 3> kDroppedMarkers{"anchor", "addSpan", "delSpan"};
constexpr std::array<std::string_view, 5> kTokenAttributes{"lemma", "pos", "type", "msd", "ana"};

bool has_token_attribute(const XmlOpen& open) {
    return std::any_of(open.attrs.begin(), open.attrs.end(),
                       [](const XmlAttribute& a) { return one_of(a.name, kTokenAttributes); });
}

// The last 60 characters of the nearest earlier text that is not blank.
std::string error_context(Tokens tokens, std::size_t at) {
    for (std::size_t i = at; i-- > 0;) {
        const XmlText* text = as_text(tokens[i]);
        if (!text || is_blank(tokens[i])) continue;
        std::u32string chars = code_points(trim_white_space(text->text));
        if (chars.size() > 60) chars.erase(0, chars.size() - 60);
        return string_from_chars(chars);
    }
    return {};
}

VemraError unsupported_inline(Tokens tokens, std::size_t at) {
    return tei_import_error("unsupported " + xml_token_debug(tokens[at]) + " inline (near: \"..." +
                            error_context(tokens, at) + "\")");
}

bool is_quote_verse(Tokens tokens, std::size_t at) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (attr_value(open, "type") == "verse") return true;
    const std::size_t i = skip_blanks(tokens, at + 1);
    if (i >= tokens.size()) return false;
    const XmlOpen* first = as_open(tokens[i]);
    return first && (first->name == "l" || first->name == "lg" || first->name == "sp");
}

Genoses direct_sim_genoses(const XmlOpen& open, std::string& sim) {
    const std::string& name = open.name;
    if (name == "emph") sim = "/";
    if (name == "hi") {
        auto rend = attr_value(open, "rend");
        sim = rend == "bold" || rend == "b" ? "*" : "/";
    }
    if (name == "title" || name == "term") {
        sim = "/";
        return {name};
    }
    if (name == "foreign") {
        sim = "/";
        Genoses genoses{"foreign"};
        if (auto lang = attr_value(open, "xml:lang")) genoses.push_back(lower_text(*lang));
        return genoses;
    }
    if (one_of(name, kAnnotationSims) || name == "del") {
        sim = ",";
        return {name};
    }
    if (name == "stage") sim = ":(";
    if (name == "soCalled") sim = std::string(kQuotationSim);
    return {};
}

// A list met inside running text: its items joined by "; ".
Result<std::size_t> convert_inline_list(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    bool first = true;
    for (std::size_t i = at + 1;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("list"));
        const XmlToken& token = tokens[i];
        if (is_blank(token)) {
            ++i;
            continue;
        }
        if (is_close_named(token, "list")) return i + 1;
        const XmlOpen* open = as_open(token);
        if (open && (is_break(open->name) || open->name == "milestone")) {
            i = skip_marker(tokens, i);
            continue;
        }
        if (!open || !(open->name == "item" || open->name == "head" || open->name == "label" || open->name == "person")) {
            return std::unexpected(unsupported_error(token, " in an inline list"));
        }
        if (open->self_closing) {
            ++i;
            continue;
        }
        auto child = convert_tei_content(tokens, i + 1, open->name, context);
        if (!child) return std::unexpected(child.error());
        if (first && !out.run.empty()) out.run.push_back(text_node(" "));
        if (!first) out.run.push_back(text_node("; "));
        first = false;
        append_run(out.run, std::move(child->run));
        append_blocks(out.blocks, std::move(child->blocks));
        i = child->next;
    }
}

// A note inside running text: a callout here, the body among the blocks.
Result<std::size_t> convert_inline_note(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    const std::uint64_t before = context.note_counter;
    std::string label = next_note_label(context);
    auto body = convert_tei_note_body(tokens, at + 1, context);
    if (!body) return std::unexpected(body.error());
    const bool empty = std::all_of(body->blocks.begin(), body->blocks.end(), [](const ParaNode& block) {
        const auto* paragraph = block.node.get_if<para::Paragraph>();
        return paragraph && paragraph->content.empty();
    });
    if (empty) {
        context.note_counter = before;
        return body->next;
    }
    out.run.push_back(footnote_callout(label));
    out.blocks.push_back(footnote_block(std::move(label), std::move(body->blocks)));
    return body->next;
}

Result<std::size_t> convert_milestone(Tokens tokens, std::size_t at, InlineResult& out) {
    const XmlOpen& open = *as_open(tokens[at]);
    auto node = milestone_of(open);
    out.run.push_back(node ? std::move(*node) : text_node(" "));
    return skip_element(tokens, at);
}

// How the nested run joins the caller's.
enum class Join : std::uint8_t { Plain, Line, Block, Bibl };

void join_run(InlineResult& out, std::vector<EndoNode> run, Join join) {
    if (join == Join::Line) {
        trim_endo_nodes(run);
        // The white space before a paragraph's first line is no line of its own.
        const bool after_text = std::any_of(out.run.rbegin(), out.run.rend(), [](const EndoNode& node) {
            const auto* text = node.node.get_if<endo::Text>();
            return !text || !trim_white_space(text->text).empty();
        });
        if (after_text) out.run.push_back(text_node(" / "));
    } else if (join == Join::Block && !out.run.empty()) {
        out.run.push_back(text_node(" "));
    } else if (join == Join::Bibl && !out.run.empty()) {
        const auto* last = out.run.back().node.get_if<endo::Text>();
        if (!last || last->text.empty() || trim_trailing_white_space(last->text).size() == last->text.size()) {
            out.run.push_back(text_node(" "));
        }
    }
    append_run(out.run, std::move(run));
    if (join == Join::Bibl) out.run.push_back(text_node(" "));
}

// Nested nodes that stand in the running text where their element stood,
// with the white space at the element's edges.
void join_keeping_ends(InlineResult& out, std::vector<EndoNode> nodes, TrimmedEnds ends) {
    append_keeping_ends(out.run, std::move(nodes), ends);
    if (ends.end) out.kept_space = out.run.size() - 1;
}

Result<std::size_t> convert_nested(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out, Join join) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.self_closing) return at + 1;
    auto nested = convert_tei_content(tokens, at + 1, open.name, context);
    if (!nested) return std::unexpected(nested.error());
    append_blocks(out.blocks, std::move(nested->blocks));
    if (join == Join::Plain) {
        join_keeping_ends(out, std::move(nested->run), nested->ends);
    } else {
        join_run(out, std::move(nested->run), join);
    }
    return nested->next;
}

Result<std::size_t> convert_quote(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    if (as_open(tokens[at])->self_closing) return at + 1;
    Result<InlineResult> inner = is_quote_verse(tokens, at) ? convert_verse_quote(tokens, at + 1, context)
                                                            : convert_tei_content(tokens, at + 1, "quote", context);
    if (!inner) return std::unexpected(inner.error());
    TrimmedEnds ends = inner->ends;
    if (!is_quote_verse(tokens, at)) trim_endo_nodes(inner->run);
    join_keeping_ends(out, {endo_sim(kQuotationSim, std::move(inner->run))}, ends);
    append_blocks(out.blocks, std::move(inner->blocks));
    return inner->next;
}

Result<std::size_t> convert_direct_sim(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.self_closing) return at + 1;
    std::string sim;
    Genoses genoses = direct_sim_genoses(open, sim);
    auto nested = convert_tei_content(tokens, at + 1, open.name, context);
    if (!nested) return std::unexpected(nested.error());
    join_keeping_ends(out, {endo_sim(sim, std::move(nested->run), std::move(genoses))}, nested->ends);
    append_blocks(out.blocks, std::move(nested->blocks));
    return nested->next;
}

bool is_direct_sim(std::string_view name) {
    return name == "emph" || name == "hi" || name == "title" || name == "foreign" || name == "term" ||
           one_of(name, kAnnotationSims) || name == "del" || name == "stage" || name == "soCalled";
}

// Elements of the table that a self-closing tag leaves out; breaks, gaps,
// milestones and pointers make something even then.
bool skipped_when_self_closing(std::string_view name) {
    return name == "w" || name == "s" || name == "said" || name == "q" || name == "choice" || name == "app" ||
           is_direct_sim(name) || name == "quote" || name == "l" || name == "bibl" || name == "cit" ||
           name == "list" || name == "note" || one_of(name, kJoinedBlocks) || one_of(name, kTransparent) ||
           one_of(name, kContentDroppedWhole) || one_of(name, kDroppedMarkers);
}

Result<std::size_t> convert_inline_open(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    const XmlOpen& open = *as_open(tokens[at]);
    const std::string& name = open.name;
    if (name == "ref" || name == "ptr") return convert_pointer(tokens, at, context, out);
    if (one_of(name, kNameElements)) {
        if (has_name_annotations(open)) return convert_name(tokens, at, context, out);
        return convert_nested(tokens, at, context, out, Join::Plain);
    }
    if (open.self_closing && skipped_when_self_closing(name)) return at + 1;
    if (name == "said" || name == "q") return convert_speech(tokens, at, context, out);
    if (name == "choice") return convert_choice(tokens, at, context, out);
    if (name == "app") {
        auto app = convert_tei_app(tokens, at + 1, context);
        if (!app) return std::unexpected(app.error());
        append_run(out.run, std::move(app->run));
        append_blocks(out.blocks, std::move(app->blocks));
        return app->next;
    }
    if (name == "s" || ((name == "w" || name == "pc") && has_token_attribute(open))) {
        return convert_token(tokens, at, context, out);
    }
    if (name == "pc") return std::unexpected(unsupported_inline(tokens, at));
    if (is_direct_sim(name)) return convert_direct_sim(tokens, at, context, out);
    if (name == "quote") return convert_quote(tokens, at, context, out);
    if (name == "l") return convert_nested(tokens, at, context, out, Join::Line);
    if (one_of(name, kJoinedBlocks)) return convert_nested(tokens, at, context, out, Join::Block);
    if (name == "bibl") return convert_nested(tokens, at, context, out, Join::Bibl);
    if (one_of(name, kTransparent)) return convert_nested(tokens, at, context, out, Join::Plain);
    if (name == "cit") return at + 1;
    if (is_break(name)) {
        out.run.push_back(text_node(" "));
        return skip_marker(tokens, at);
    }
    if (name == "gap") {
        out.run.push_back(text_node(std::string(kGapText)));
        return skip_element(tokens, at);
    }
    if (name == "milestone") return convert_milestone(tokens, at, out);
    if (name == "list") return convert_inline_list(tokens, at, context, out);
    if (name == "note") return convert_inline_note(tokens, at, context, out);
    if (one_of(name, kContentDroppedWhole)) return skip_element(tokens, at);
    if (one_of(name, kDroppedMarkers)) return skip_marker(tokens, at);
    return std::unexpected(unsupported_inline(tokens, at));
}

}  // namespace

Result<InlineResult> element_content(Tokens tokens, std::size_t at, const XmlOpen& open, TeiContext& context) {
    if (open.self_closing) {
        InlineResult empty;
        empty.next = at + 1;
        return empty;
    }
    return convert_tei_content(tokens, at + 1, open.name, context);
}

Result<InlineResult> convert_tei_content(Tokens tokens, std::size_t start, std::string_view name,
                                         TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    InlineResult out;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error(name));
        const XmlToken& token = tokens[i];
        if (const XmlClose* close = as_close(token)) {
            if (close->name == name) {
                out.ends = trim_endo_nodes(out.run);
                out.next = i + 1;
                return out;
            }
            if (!one_of(std::string_view(close->name), kIgnoredStrays)) {
                return std::unexpected(unsupported_inline(tokens, i));
            }
            ++i;
        } else if (const XmlText* text = as_text(token)) {
            std::string collapsed = collapse_white_space(decode_xml_entities(text->text));
            if (collapsed.starts_with(' ') && !out.run.empty() && out.kept_space == out.run.size() - 1) collapsed.erase(0, 1);
            if (!collapsed.empty()) out.run.push_back(text_node(std::move(collapsed)));
            ++i;
        } else {
            auto next = convert_inline_open(tokens, i, context, out);
            if (!next) return std::unexpected(next.error());
            i = *next;
        }
    }
}

}  // namespace tolvo::vemra::tei
