// The driver: tokens, the two pre-passes, the choice of mode, the walk of
// the text's top level, and the assembly of the document.
#include "libs/vemra/import/tei/tei.h"

#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/tei/bibliography.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/tei/dictionary_mode.h"
#include "libs/vemra/import/tei/passes.h"
#include "libs/vemra/import/xml/bibliography.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra {
namespace tei {
namespace {

// "div1" to "div9" are plain divisions.
void drop_division_numbers(std::vector<XmlToken>& tokens) {
    for (XmlToken& token : tokens) {
        std::string* name = nullptr;
        if (auto* open = std::get_if<XmlOpen>(&token)) name = &open->name;
        if (auto* close = std::get_if<XmlClose>(&token)) name = &close->name;
        if (name && name->size() == 4 && name->starts_with("div") && (*name)[3] >= '0' && (*name)[3] <= '9') {
            *name = "div";
        }
    }
}

bool holds_entry(const std::vector<XmlToken>& tokens) {
    for (const XmlToken& token : tokens) {
        if (is_open_named(token, "entry")) return true;
    }
    return false;
}

// Only white space after any byte-order marks.
bool is_blank_after_marks(std::string_view text) {
    while (text.starts_with("\uFEFF")) text.remove_prefix(3);
    return trim_white_space(text).empty();
}

bool is_milestone_mark(std::string_view name) { return name == "anchor" || name == "milestone" || is_break(name); }

VemraError unexpected_at_top(const XmlToken& token) {
    return tei_import_error("unexpected " + xml_token_debug(token) + " at document level");
}

Result<std::size_t> walk_front(Tokens tokens, std::size_t start, std::vector<ParaNode>& body, TeiContext& context) {
    std::size_t depth = 1;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("front"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "front")) {
            if (--depth == 0) return i + 1;
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (!open || open->self_closing || open->name == "docTitle") {
            ++i;
            continue;
        }
        const std::string& name = open->name;
        Result<std::size_t> next = i + 1;
        if (name == "front") {
            ++depth;
        } else if (name == "titlePart" || name == "byline" || name == "docAuthor") {
            auto content = convert_tei_content(tokens, i + 1, name, context);
            if (!content) return std::unexpected(content.error());
            body.push_back(paragraph_with_sim(name == "titlePart" ? "=" : "=:", std::move(content->run), std::nullopt));
            append_blocks(body, std::move(content->blocks));
            next = content->next;
        } else if (name == "epigraph") {
            auto epigraph = convert_tei_epigraph(tokens, i + 1, context);
            if (!epigraph) return std::unexpected(epigraph.error());
            body.push_back(std::move(epigraph->block));
            next = epigraph->next;
        } else if (name == "argument") {
            auto blocks = convert_tei_blocks(tokens, i + 1, "argument", 0, context);
            if (!blocks) return std::unexpected(blocks.error());
            body.push_back(para_sim("=\"", {}, std::move(blocks->blocks)));
            next = blocks->next;
        } else {
            next = find_matching_close(tokens, i + 1, name);
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

Result<std::size_t> walk_open(Tokens tokens, std::size_t i, std::vector<ParaNode>& body, TeiContext& context) {
    const XmlOpen& open = *as_open(tokens[i]);
    const std::string& name = open.name;
    if (name == "TEI.2" || name == "text") return i + 1;
    // Marks that hold no text (a page break, an anchor before the front
    // matter) mark nothing at this level.
    if (name == "TEI" || name == "gap" || is_milestone_mark(name)) return skip_marker(tokens, i);
    if (name == "teiHeader") return open.self_closing ? i + 1 : read_tei_header(tokens, i + 1, body, context);
    if (name == "front") return open.self_closing ? i + 1 : walk_front(tokens, i + 1, body, context);
    if (name == "body") {
        if (open.self_closing) return i + 1;
        auto blocks = convert_tei_blocks(tokens, i + 1, "body", 0, context);
        if (!blocks) return std::unexpected(blocks.error());
        append_blocks(body, std::move(blocks->blocks));
        return blocks->next;
    }
    if (name == "back" || name == "standOff" || name == "xenoData" || name == "interpGrp" || is_forme_work(name)) {
        return skip_element(tokens, i);
    }
    return std::unexpected(unexpected_at_top(tokens[i]));
}

Result<VemraDocument> import_text(Tokens tokens) {
    std::set<std::string> reserved;
    collect_bibliography_ids(tokens, reserved);
    auto bibliography = read_bibliography(tokens, reserved);
    if (!bibliography) return std::unexpected(bibliography.error());
    TeiContext context;
    context.bibliography_keys = std::move(bibliography->keys);
    std::vector<ParaNode> body;
    for (std::size_t i = 0; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        Result<std::size_t> next = i + 1;
        if (const XmlText* text = as_text(token)) {
            if (!is_blank_after_marks(text->text)) return std::unexpected(unexpected_at_top(token));
        } else if (const XmlClose* close = as_close(token)) {
            if (close->name != "TEI" && close->name != "TEI.2" && close->name != "text") {
                return std::unexpected(unexpected_at_top(token));
            }
        } else {
            next = walk_open(tokens, i, body, context);
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
    normalize_tei_milestones(body);
    mark_inline_heads(body);
    if (!bibliography->entries.empty()) {
        body.push_back(ParaNode{para::Englossis{"refmira", std::move(bibliography->entries), {}, std::nullopt}});
    }
    return VemraDocument{"solmira", std::move(body), std::nullopt};
}

}  // namespace
}  // namespace tei

std::expected<VemraDocument, VemraError> import_tei(std::string_view text, std::optional<std::string_view> scheme) {
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(tokens.error());
    tei::drop_tei_prefixes(*tokens);
    tei::drop_division_numbers(*tokens);
    if (scheme) *tokens = tei::insert_line_milestones(std::move(*tokens), *scheme);
    if (tei::holds_entry(*tokens)) return tei::import_dictionary(*tokens);
    return tei::import_text(*tokens);
}

std::expected<VemraDocument, VemraError> import_tei_text(std::string_view text) {
    return import_tei(text, std::nullopt);
}

}  // namespace tolvo::vemra
