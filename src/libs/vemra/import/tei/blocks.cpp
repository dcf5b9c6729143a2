// Block content: divisions with their heads, paragraphs, loose text, and
// the block elements each handed to its reader.
#include <algorithm>
#include <array>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/nodes/nodes.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::tei {
namespace {

// Block elements: met at depth 0 they end a loose run.
constexpr std::array<std::string_view, 32> kStops{
    "p",        "l",        "ab",       "lg",        "sp",       "div",       "cit",        "app",  "head",
    "said",     "list",     "stage",    "quote",     "table",    "label",     "figure",     "opener", "closer",
    "salute",   "signed",   "speaker",  "trailer",   "noteGrp",  "epigraph",  "dateline",   "listBibl",
    "castList", "metamark", "milestone", "interpGrp", "postscript", "listPerson"};

constexpr std::array<std::string_view, 29> kInlineStarts{
    "hi",   "rs",    "ref",   "ptr",     "del",   "add",     "seg",     "num",      "sic",      "reg",
    "emph", "name",  "date",  "abbr",    "corr",  "orig",    "term",    "bibl",     "expan",    "title",
    "choice", "foreign", "orgName", "unclear", "persName", "soCalled", "supplied", "placeName", "mentioned"};

constexpr std::array<std::string_view, 5> kDroppedWhole{"listBibl", "interpGrp", "desc", "space", "docAuthor"};

// Lone punctuation between blocks, at most three characters of it.
bool is_stray_punctuation(std::string_view text) {
    text = trim_white_space(text);
    if (text.size() > 3) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
               (c >= 0x7B && c <= 0x7E) || c == ' ' || (c >= 0x09 && c <= 0x0D);
    });
}

struct Walk {
    Tokens tokens;
    std::uint32_t level;
    TeiContext& context;
    std::vector<ParaNode> blocks;
    // The block that took the last note's callout and the count of blocks
    // after its footnote: while no other block has come, the next note's
    // callout goes there too, found without passing the footnotes again.
    std::size_t callout_block = 0;
    std::size_t blocks_after_note = 0;

    void take(std::vector<ParaNode> more) { append_blocks(blocks, std::move(more)); }
    void take(BlockResult result) {
        blocks.push_back(std::move(result.block));
        take(std::move(result.extras));
    }
};

// A callout at the end of the last paragraph of the blocks before `end`
// (the text of a stage direction among them too), past the footnotes that
// follow it; in a paragraph of its own when no paragraph ends them. The
// index of the block that holds it.
std::size_t call_out_after(std::vector<ParaNode>& blocks, std::size_t end, EndoNode callout) {
    for (std::size_t at = end; at-- > 0;) {
        ParaNode& block = blocks[at];
        if (auto* paragraph = block.node.get_if<para::Paragraph>()) {
            paragraph->content.push_back(std::move(callout));
            return at;
        }
        auto* sim = block.node.get_if<para::SimBlock>();
        if (sim == nullptr) break;
        if (sim->sim == "^") continue;
        if (!sim->grammata.empty()) {
            if (auto* last = sim->grammata.back().node.get_if<para::Paragraph>()) {
                last->content.push_back(std::move(callout));
                return at;
            }
        }
        break;
    }
    blocks.push_back(ParaNode{para::Paragraph{{std::move(callout)}}});
    return blocks.size() - 1;
}

constexpr std::array<std::string_view, 6> kDivisionSims{"==", "===", "#", "##", "###", "####"};

std::uint32_t division_level(const XmlOpen& open, std::uint32_t enclosing) {
    auto type = attr_value(open, "type");
    if (type == "part" || type == "book") return 0;
    if (type == "canto" || type == "chapter") return 1;
    return std::min<std::uint32_t>(enclosing + 1, 5);
}

bool is_milestone_paragraph(const ParaNode& block) {
    const auto* paragraph = block.node.get_if<para::Paragraph>();
    return paragraph && paragraph->content.size() == 1 &&
           paragraph->content.front().node.holds_alternative<endo::Milestone>();
}

// The head marker's children when the head leads the division.
std::vector<EndoNode> take_head(std::vector<ParaNode>& children) {
    std::size_t i = 0;
    while (i < children.size() && is_milestone_paragraph(children[i])) ++i;
    if (i >= children.size()) return {};
    auto* paragraph = children[i].node.get_if<para::Paragraph>();
    if (!paragraph || paragraph->content.empty()) return {};
    auto* marker = paragraph->content.front().node.get_if<endo::SimSpan>();
    if (!marker || marker->sim != kHeadMarker) return {};
    std::vector<EndoNode> lemma = std::move(marker->grammata);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    return lemma;
}

Result<std::size_t> convert_division(Walk& walk, std::size_t at) {
    const XmlOpen& open = *as_open(walk.tokens[at]);
    const std::uint32_t level = division_level(open, walk.level);
    auto content = convert_tei_blocks(walk.tokens, at + 1, "div", level, walk.context);
    if (!content) return std::unexpected(content.error());
    std::vector<ParaNode> children = std::move(content->blocks);
    std::vector<EndoNode> lemma = take_head(children);
    if (children.empty()) {
        const auto begin = walk.tokens.begin() + static_cast<std::ptrdiff_t>(at + 1);
        const auto end = walk.tokens.begin() + static_cast<std::ptrdiff_t>(content->next);
        const bool bibliography = std::any_of(begin, end, [](const XmlToken& t) { return is_open_named(t, "listBibl"); });
        if (!bibliography && !lemma.empty()) walk.blocks.push_back(para_sim(kDivisionSims[level], std::move(lemma), {}));
    } else {
        // A division without a head is kept, untitled.
        walk.blocks.push_back(para_sim(kDivisionSims[level], std::move(lemma), std::move(children)));
    }
    return content->next;
}

bool said_ends_paragraph(Tokens tokens, std::size_t at) {
    if (as_open(tokens[at])->self_closing) return false;
    std::size_t depth = 0;
    for (std::size_t i = at; i < tokens.size(); ++i) {
        const XmlOpen* open = as_open(tokens[i]);
        if (open && open->name == "said" && !open->self_closing) ++depth;
        if (!is_close_named(tokens[i], "said")) continue;
        if (depth == 0) return false;
        if (--depth == 0) {
            const std::size_t after = skip_blanks(tokens, i + 1);
            return after < tokens.size() && is_close_named(tokens[after], "p");
        }
    }
    return false;
}

Result<std::size_t> convert_paragraph(Walk& walk, std::size_t at) {
    const XmlOpen& open = *as_open(walk.tokens[at]);
    std::vector<EndoNode> ana;
    if (auto value = attr_value(open, "ana")) ana = endo_nodes_from_pieces(*value);
    const std::size_t first = skip_blanks(walk.tokens, at + 1);
    if (first < walk.tokens.size() && is_open_named(walk.tokens[first], "said") &&
        said_ends_paragraph(walk.tokens, first)) {
        auto said = convert_tei_said(walk.tokens, first, walk.context);
        if (!said) return std::unexpected(said.error());
        const std::size_t next = said->next;
        walk.take(std::move(*said));
        return next;
    }
    auto content = convert_tei_content(walk.tokens, at + 1, "p", walk.context);
    if (!content) return std::unexpected(content.error());
    if (!content->run.empty() || !content->blocks.empty()) {
        append_endo_nodes(ana, std::move(content->run));
        walk.blocks.push_back(paragraph_of(std::move(ana)));
        walk.take(std::move(content->blocks));
    }
    return content->next;
}

// A paragraph of one sim over the element's content, then the side blocks.
Result<std::size_t> convert_sim_paragraph(Walk& walk, std::size_t at, std::string_view sim, Genoses genoses = {}) {
    const XmlOpen& open = *as_open(walk.tokens[at]);
    auto content = convert_tei_content(walk.tokens, at + 1, open.name, walk.context);
    if (!content) return std::unexpected(content.error());
    walk.blocks.push_back(paragraph_of({endo_sim(sim, std::move(content->run), std::move(genoses))}));
    walk.take(std::move(content->blocks));
    return content->next;
}

Result<std::size_t> convert_ab(Walk& walk, std::size_t at) {
    const XmlOpen& open = *as_open(walk.tokens[at]);
    const std::size_t first = skip_blanks(walk.tokens, at + 1);
    if (first < walk.tokens.size() && (is_open_named(walk.tokens[first], "l") || is_open_named(walk.tokens[first], "lg"))) {
        auto verse = convert_ab_verse(walk.tokens, at + 1, open, walk.context);
        if (!verse) return std::unexpected(verse.error());
        const std::size_t next = verse->next;
        walk.take(std::move(*verse));
        return next;
    }
    auto content = convert_tei_content(walk.tokens, at + 1, "ab", walk.context);
    if (!content) return std::unexpected(content.error());
    walk.blocks.push_back(paragraph_of(std::move(content->run)));
    walk.take(std::move(content->blocks));
    return content->next;
}

bool has_definition_item(const std::vector<ParaNode>& items) {
    return std::any_of(items.begin(), items.end(), [](const ParaNode& block) {
        const auto* sim = block.node.get_if<para::SimBlock>();
        return sim && sim->sim == "::";
    });
}

Result<std::size_t> convert_list(Walk& walk, std::size_t at) {
    const bool ordered = attr_value(*as_open(walk.tokens[at]), "type") == "ordered";
    auto items = convert_tei_list(walk.tokens, at + 1, ordered, walk.context);
    if (!items) return std::unexpected(items.error());
    const std::string_view sim = has_definition_item(items->blocks) ? "::;" : ordered ? ".." : "--";
    walk.blocks.push_back(para_sim(sim, {}, std::move(items->blocks)));
    return items->next;
}

Result<std::size_t> convert_block_app(Walk& walk, std::size_t at) {
    for (std::size_t i = at + 1;;) {
        if (i >= walk.tokens.size()) return std::unexpected(unterminated_error("app"));
        const XmlToken& token = walk.tokens[i];
        if (is_close_named(token, "app")) return i + 1;
        const XmlOpen* open = as_open(token);
        if (!open || open->name == "rdgGrp") {
            ++i;
            continue;
        }
        if (open->name != "lem" || open->self_closing) {
            auto next = skip_element(walk.tokens, i);
            if (!next) return std::unexpected(next.error());
            i = *next;
            continue;
        }
        const std::size_t first = skip_blanks(walk.tokens, i + 1);
        const XmlOpen* child = first < walk.tokens.size() ? as_open(walk.tokens[first]) : nullptr;
        constexpr std::array<std::string_view, 8> kBlockLemma{"l", "p", "lg", "sp", "ab", "div", "head", "quote"};
        if (child && one_of(std::string_view(child->name), kBlockLemma)) {
            auto blocks = convert_tei_blocks(walk.tokens, i + 1, "lem", walk.level, walk.context);
            if (!blocks) return std::unexpected(blocks.error());
            walk.take(std::move(blocks->blocks));
            i = blocks->next;
            continue;
        }
        auto content = convert_tei_content(walk.tokens, i + 1, "lem", walk.context);
        if (!content) return std::unexpected(content.error());
        trim_endo_nodes(content->run);
        if (!content->run.empty()) walk.blocks.push_back(paragraph_of(std::move(content->run)));
        walk.take(std::move(content->blocks));
        i = content->next;
    }
}

Result<std::size_t> take_blocks(Walk& walk, Result<BlocksResult> result) {
    if (!result) return std::unexpected(result.error());
    walk.take(std::move(result->blocks));
    return result->next;
}

Result<std::size_t> take_one(Walk& walk, Result<BlockResult> result) {
    if (!result) return std::unexpected(result.error());
    const std::size_t next = result->next;
    walk.take(std::move(*result));
    return next;
}

Result<std::size_t> convert_milestone_block(Walk& walk, std::size_t at) {
    const XmlOpen& open = *as_open(walk.tokens[at]);
    if (auto node = milestone_of(open)) walk.blocks.push_back(paragraph_of({std::move(*node)}));
    return skip_element(walk.tokens, at);
}

Result<std::size_t> convert_metamark(Walk& walk, std::size_t at) {
    const XmlOpen& open = *as_open(walk.tokens[at]);
    if (attr_value(open, "function") == "line") {
        walk.blocks.push_back(paragraph_with_sim("**", {text_node(" * * * ")}, std::nullopt));
    }
    return skip_element(walk.tokens, at);
}

Result<std::size_t> convert_own(Walk& walk, std::size_t at) {
    const XmlOpen& open = *as_open(walk.tokens[at]);
    const std::string& name = open.name;
    Tokens tokens = walk.tokens;
    TeiContext& context = walk.context;
    if (name == "div") return convert_division(walk, at);
    if (name == "p") return convert_paragraph(walk, at);
    if (name == "ab") return convert_ab(walk, at);
    if (name == "head") return convert_sim_paragraph(walk, at, kHeadMarker);
    if (name == "label" || name == "speaker") return convert_sim_paragraph(walk, at, ",", {name});
    if (name == "dateline" || name == "trailer") return convert_sim_paragraph(walk, at, "-/");
    if (name == "salute") return convert_sim_paragraph(walk, at, "-=");
    if (name == "signed") return convert_sim_paragraph(walk, at, "-_");
    if (name == "stage") {
        auto content = convert_tei_content(tokens, at + 1, "stage", context);
        if (!content) return std::unexpected(content.error());
        std::vector<ParaNode> children;
        children.push_back(paragraph_of(std::move(content->run)));
        walk.blocks.push_back(para_sim(":[", {}, std::move(children)));
        walk.take(std::move(content->blocks));
        return content->next;
    }
    if (name == "opener" || name == "closer" || name == "noteGrp" || name == "postscript") {
        return take_blocks(walk, convert_tei_blocks(tokens, at + 1, name, walk.level, context));
    }
    if (name == "quote" || name == "q") {
        auto content = convert_quote_content(tokens, at + 1, name, context);
        if (!content) return std::unexpected(content.error());
        walk.blocks.push_back(para_sim("\"", {}, std::move(content->blocks)));
        return content->next;
    }
    if (name == "cit") return take_blocks(walk, convert_tei_cit(tokens, at + 1, context));
    if (name == "epigraph") return take_one(walk, convert_tei_epigraph(tokens, at + 1, context));
    if (name == "figure") return take_one(walk, convert_tei_figure(tokens, at + 1, context, attr_value(open, "xml:id")));
    if (name == "note" && context.speech_notes) {
        std::string label = next_note_label(context);
        auto body = convert_tei_note_body(tokens, at + 1, context);
        if (!body) return std::unexpected(body.error());
        const bool after_note = walk.blocks_after_note > 0 && walk.blocks.size() == walk.blocks_after_note;
        const std::size_t end = after_note ? walk.callout_block + 1 : walk.blocks.size();
        walk.callout_block = call_out_after(walk.blocks, end, footnote_callout(label));
        walk.blocks.push_back(footnote_block(std::move(label), std::move(body->blocks)));
        walk.blocks_after_note = walk.blocks.size();
        return body->next;
    }
    if (name == "note") {
        auto body = convert_tei_note_body(tokens, at + 1, context);
        if (!body) return std::unexpected(body.error());
        walk.blocks.push_back(para_sim("^!", {}, std::move(body->blocks)));
        return body->next;
    }
    if (name == "list") return convert_list(walk, at);
    if (name == "table") return take_one(walk, convert_tei_table(tokens, at + 1, context));
    if (name == "lg") return take_one(walk, convert_line_group(tokens, at + 1, context));
    if (name == "l") return take_one(walk, convert_loose_lines(tokens, at, context));
    if (name == "sp") return take_blocks(walk, convert_tei_speech(tokens, at + 1, attr_value(open, "who"), walk.level, context));
    if (name == "said") return take_one(walk, convert_tei_said(tokens, at, context));
    if (name == "castList") return take_blocks(walk, convert_cast_list(tokens, at + 1, "castList", context));
    if (name == "listPerson") return take_blocks(walk, read_list_person(tokens, at + 1, context));
    if (name == "app") return convert_block_app(walk, at);
    return std::unexpected(unsupported_error(walk.tokens[at], " at block level"));
}

constexpr std::array<std::string_view, 29> kOwn{
    "div",    "p",       "ab",    "head",  "label",    "speaker",  "stage", "dateline",   "trailer", "salute",
    "signed", "opener",  "closer", "noteGrp", "postscript", "quote", "q",   "cit",        "epigraph", "figure",
    "note",   "list",    "table", "lg",    "l",        "sp",       "said",  "castList",   "listPerson"};

Result<std::size_t> convert_open(Walk& walk, std::size_t at) {
    const XmlOpen& open = *as_open(walk.tokens[at]);
    const std::string& name = open.name;
    if (one_of(std::string_view(name), kInlineStarts)) return take_blocks(walk, tei_implicit_paragraph(walk.tokens, at, walk.context));
    // Breaks, forme work and gaps with content are left out with it, as in running text.
    if (is_break(name) || is_forme_work(name) || name == "gap") return skip_element(walk.tokens, at);
    if (name == "anchor" || name == "delSpan" || name == "addSpan") return skip_marker(walk.tokens, at);
    if (one_of(std::string_view(name), kDroppedWhole)) return skip_element(walk.tokens, at);
    if (name == "milestone") return convert_milestone_block(walk, at);
    if (name == "metamark") return convert_metamark(walk, at);
    if (one_of(std::string_view(name), kOwn) || name == "app") {
        if (open.self_closing) return at + 1;
        return convert_own(walk, at);
    }
    return std::unexpected(unsupported_error(walk.tokens[at], " at block level"));
}

}  // namespace

Result<BlocksResult> convert_tei_blocks(Tokens tokens, std::size_t start, std::string_view closing,
                                        std::uint32_t level, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    Walk walk{tokens, level, context, {}};
    for (std::size_t i = start;;) {
        if (std::optional<VemraError> stopped = interrupted_at_tick()) return std::unexpected(std::move(*stopped));
        if (i >= tokens.size()) return std::unexpected(unterminated_error(closing));
        const XmlToken& token = tokens[i];
        Result<std::size_t> next = i + 1;
        if (const XmlClose* close = as_close(token)) {
            if (close->name == closing) return BlocksResult{std::move(walk.blocks), i + 1};
            if (close->name != "p") return std::unexpected(unsupported_error(token, " at block level"));
        } else if (const XmlText* text = as_text(token)) {
            if (!is_stray_punctuation(text->text)) next = take_blocks(walk, tei_implicit_paragraph(tokens, i, context));
        } else {
            next = convert_open(walk, i);
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

Result<BlocksResult> tei_implicit_paragraph(Tokens tokens, std::size_t start, TeiContext& context) {
    std::size_t stop = start;
    for (std::size_t depth = 0; stop < tokens.size(); ++stop) {
        const XmlToken& token = tokens[stop];
        if (const XmlOpen* open = as_open(token)) {
            if (depth == 0 && one_of(std::string_view(open->name), kStops)) break;
            if (!open->self_closing) ++depth;
        } else if (as_close(token)) {
            if (depth == 0) break;
            --depth;
        }
    }
    std::vector<XmlToken> run(tokens.begin() + static_cast<std::ptrdiff_t>(start),
                              tokens.begin() + static_cast<std::ptrdiff_t>(stop));
    run.push_back(XmlClose{"p"});
    auto content = convert_tei_content(run, 0, "p", context);
    if (!content) return std::unexpected(content.error());
    trim_endo_nodes(content->run);
    BlocksResult out;
    if (!content->run.empty()) out.blocks.push_back(paragraph_of(std::move(content->run)));
    append_blocks(out.blocks, std::move(content->blocks));
    out.next = stop;
    return out;
}

}  // namespace tolvo::vemra::tei
