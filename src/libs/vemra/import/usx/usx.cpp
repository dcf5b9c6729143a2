#include "libs/vemra/import/usx/usx.h"

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/scripture/references.h"
#include "libs/vemra/import/scripture/scripture.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"
#include "unicode/case.h"

namespace tolvo::vemra {
namespace {

using Tokens = std::span<const XmlToken>;
template <class T>
using Result = std::expected<T, VemraError>;

struct Converted {
    std::vector<EndoNode> nodes;
    std::size_t next = 0;
};

// Quotation milestones ride through the inline list as monosims with
// reserved names, which no markup can write, until the list is rebuilt.
const std::string kQuoteStart = std::string(1, '\0') + "qt-s";
const std::string kQuoteEnd = std::string(1, '\0') + "qt-e";

VemraError usx_error(std::string detail) { return import_error(Importer::Usx, std::move(detail)); }

VemraError unexpected_token(const XmlToken& token, std::string_view where) {
    return usx_error("unexpected " + xml_token_debug(token) + " " + std::string(where));
}

bool ends_with_monosim(const std::vector<EndoNode>& nodes) {
    return !nodes.empty() && std::holds_alternative<endo::Monosim>(nodes.back().node);
}

void space_after_monosim(std::vector<EndoNode>& nodes) {
    if (ends_with_monosim(nodes)) nodes.push_back(EndoNode{endo::Text{" "}});
}

void push_quote_span(std::vector<EndoNode>& out, const std::string& speaker, std::vector<EndoNode> nodes) {
    trim_endo_nodes(nodes);
    if (nodes.empty()) return;
    if (!speaker.empty()) nodes.insert(nodes.begin(), EndoNode{endo::Monosim{"?:", speaker, {}, std::nullopt}});
    out.push_back(phrase("said", std::move(nodes)));
}

const endo::Monosim* quote_marker(const EndoNode& node) {
    const auto* monosim = std::get_if<endo::Monosim>(&node.node);
    return monosim && (monosim->sim == kQuoteStart || monosim->sim == kQuoteEnd) ? monosim : nullptr;
}

std::vector<EndoNode> gather_quotations(std::vector<EndoNode> nodes) {
    bool any = false;
    for (const EndoNode& node : nodes) any = any || quote_marker(node);
    if (!any) return nodes;
    std::vector<EndoNode> out;
    std::optional<std::string> speaker;
    std::vector<EndoNode> quoted;
    auto close = [&] {
        if (speaker) push_quote_span(out, *speaker, std::move(quoted));
        speaker.reset();
        quoted.clear();
    };
    for (EndoNode& node : nodes) {
        if (const auto* marker = quote_marker(node)) {
            close();
            if (marker->sim == kQuoteStart) speaker = marker->parameter;
        } else {
            (speaker ? quoted : out).push_back(std::move(node));
        }
    }
    close();
    return out;
}

void push_usx_reference(std::vector<EndoNode>& out, const std::optional<std::string>& target,
                        std::vector<EndoNode> nodes) {
    if (!target) {
        append_endo_nodes(out, std::move(nodes));
        return;
    }
    trim_endo_nodes(nodes);
    nodes.insert(nodes.begin(), EndoNode{endo::Monosim{"?>", *target, {}, std::nullopt}});
    out.push_back(phrase("ref", std::move(nodes)));
}

std::string decoded_text(const XmlText& text) { return collapse_white_space(decode_xml_entities(text.text)); }

Result<Converted> convert_usx_inline(Tokens tokens, std::size_t at, std::string_view close);

// A reference's content up to its end tag, pushed as a reference.
Result<std::size_t> read_reference(Tokens tokens, const XmlOpen& open, std::size_t at, std::string_view close,
                                   std::vector<EndoNode>& out) {
    std::optional<std::string> target;
    if (auto loc = xml_attr(open.attrs, "loc")) target = usx_ref_target(*loc);
    auto content = convert_usx_inline(tokens, at, close);
    if (!content) return std::unexpected(content.error());
    push_usx_reference(out, target, std::move(content->nodes));
    return content->next;
}

Result<std::size_t> read_char(Tokens tokens, const XmlOpen& open, std::size_t at, std::vector<EndoNode>& out) {
    auto style = xml_attr(open.attrs, "style");
    if (!style) return std::unexpected(usx_error("<char> without a style"));
    if (open.self_closing) return at;
    space_after_monosim(out);
    auto content = convert_usx_inline(tokens, at, "char");
    if (!content) return std::unexpected(content.error());
    std::vector<EndoNode> nodes = std::move(content->nodes);
    if (*style == "w" || *style == "wh" || *style == "wg" || *style == "wa" || *style == "rb") {
        append_endo_nodes(out, std::move(nodes));
        return content->next;
    }
    trim_endo_nodes(nodes);
    if (*style == "wj") nodes.insert(nodes.begin(), make_slug_monosim("?:", kWordsOfChristSpeaker));
    out.push_back(phrase(std::string(*style), std::move(nodes)));
    return content->next;
}

Result<Converted> convert_usx_note(Tokens tokens, std::size_t at) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Usx));
    std::vector<EndoNode> nodes;
    while (at < tokens.size()) {
        const XmlToken& token = tokens[at++];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            nodes.push_back(EndoNode{endo::Text{decoded_text(*text)}});
            continue;
        }
        if (const auto* close = std::get_if<XmlClose>(&token)) {
            if (close->name == "note") return Converted{std::move(nodes), at};
            return std::unexpected(unexpected_token(token, "in a note"));
        }
        const auto& open = std::get<XmlOpen>(token);
        if (open.name == "ref") {
            if (open.self_closing) continue;
            auto next = read_reference(tokens, open, at, "ref", nodes);
            if (!next) return std::unexpected(next.error());
            at = *next;
        } else if (open.name == "char") {
            if (open.self_closing) continue;
            std::string style(xml_attr(open.attrs, "style").value_or(""));
            auto content = convert_usx_inline(tokens, at, "char");
            if (!content) return std::unexpected(content.error());
            at = content->next;
            std::vector<EndoNode> inner = std::move(content->nodes);
            if (style == "fr" || style == "xo") {
                trim_endo_nodes(inner);
                nodes.push_back(phrase(std::move(style), std::move(inner)));
            } else if (style == "w" || style == "wh" || style == "fqa" || style == "ft" || style == "xt" ||
                       style == "fk" || style == "fq" || style == "fl" || style == "xq") {
                append_endo_nodes(nodes, std::move(inner));
            } else {
                nodes.push_back(phrase(std::move(style), std::move(inner)));
            }
        } else {
            return std::unexpected(unexpected_token(token, "in a note"));
        }
    }
    return std::unexpected(usx_error("unterminated <note>"));
}

Result<std::size_t> read_note(Tokens tokens, const XmlOpen& open, std::size_t at, std::vector<EndoNode>& out) {
    if (open.self_closing) return at;
    std::string_view style = xml_attr(open.attrs, "style").value_or("f");
    auto body = convert_usx_note(tokens, at);
    if (!body) return std::unexpected(body.error());
    std::string kind = style == "fe" ? "fe" : (style == "x" || style == "ex") ? "x" : "f";
    out.push_back(EndoNode{endo::SimSpan{"^", std::move(body->nodes), {std::move(kind)}, std::nullopt, 1}});
    return body->next;
}

// A milestone: quotation starts and ends leave their markers, other styles
// nothing; the content of a non-empty element is passed over.
Result<std::size_t> read_milestone(Tokens tokens, const XmlOpen& open, std::size_t at, std::vector<EndoNode>& out) {
    std::string_view style = xml_attr(open.attrs, "style").value_or("");
    if (style.starts_with("qt") && style.ends_with("-s")) {
        out.push_back(make_slug_monosim(kQuoteStart, xml_attr(open.attrs, "who").value_or("")));
    } else if (style.starts_with("qt") && style.ends_with("-e")) {
        out.push_back(EndoNode{endo::Monosim{kQuoteEnd, "", {}, std::nullopt}});
    }
    if (open.self_closing) return at;
    return find_matching_close(tokens, at, open.name);
}

Result<std::size_t> read_inline_element(Tokens tokens, const XmlOpen& open, std::size_t at,
                                        std::vector<EndoNode>& out) {
    if (open.name == "verse") {
        if (auto number = xml_attr(open.attrs, "number")) push_verse_monosim(out, std::string(*number));
        return at;
    }
    if (open.name == "char") return read_char(tokens, open, at, out);
    if (open.name == "note") return read_note(tokens, open, at, out);
    if (open.name == "ref") return open.self_closing ? Result<std::size_t>(at) : read_reference(tokens, open, at, "ref", out);
    if (open.name == "ms") return read_milestone(tokens, open, at, out);
    if (open.name == "optbreak") {
        out.push_back(EndoNode{endo::Text{" "}});
        return open.self_closing ? Result<std::size_t>(at) : read_reference(tokens, open, at, "optbreak", out);
    }
    return std::unexpected(unexpected_token(XmlToken{open}, "in inline content"));
}

Result<Converted> convert_usx_inline(Tokens tokens, std::size_t at, std::string_view close_name) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Usx));
    std::vector<EndoNode> nodes;
    while (at < tokens.size()) {
        const XmlToken& token = tokens[at++];
        if (const auto* close = std::get_if<XmlClose>(&token)) {
            if (close->name == close_name) return Converted{gather_quotations(std::move(nodes)), at};
            if (close->name == "ref") continue;
            return std::unexpected(unexpected_token(token, "in inline content"));
        }
        if (const auto* text = std::get_if<XmlText>(&token)) {
            std::string collapsed = decoded_text(*text);
            if (ends_with_monosim(nodes) && !collapsed.starts_with(' ')) nodes.push_back(EndoNode{endo::Text{" "}});
            nodes.push_back(EndoNode{endo::Text{std::move(collapsed)}});
            continue;
        }
        auto next = read_inline_element(tokens, std::get<XmlOpen>(token), at, nodes);
        if (!next) return std::unexpected(next.error());
        at = *next;
    }
    return std::unexpected(usx_error("unterminated <" + std::string(close_name) + ">"));
}

bool is_blank(const std::vector<EndoNode>& nodes) {
    for (const EndoNode& node : nodes) {
        const auto* text = std::get_if<endo::Text>(&node.node);
        if (!text || !trim_white_space(text->text).empty()) return false;
    }
    return true;
}

// What the walk over the book level holds.
struct UsxState {
    std::vector<ParaNode> books;
    std::optional<std::string> code;
    std::vector<ParaNode> blocks;
    PendingPoetry poetry;

    void finish_book() {
        flush_stichoi(poetry, blocks);
        books.push_back(book_para_sim(*code, std::move(blocks)));
        blocks.clear();
    }
};

Result<std::size_t> read_book(Tokens tokens, const XmlOpen& open, std::size_t at, UsxState& state) {
    auto code = xml_attr(open.attrs, "code");
    if (!code) return std::unexpected(usx_error("<book> without a code"));
    if (state.code) state.finish_book();
    state.code = lower_text(*code);
    if (open.self_closing) return at;
    return find_matching_close(tokens, at, "book");
}

Result<std::size_t> read_para(Tokens tokens, const XmlOpen& open, std::size_t at, UsxState& state) {
    auto found = xml_attr(open.attrs, "style");
    if (!found) return std::unexpected(usx_error("<para> without a style"));
    const std::string style(*found);
    if (open.self_closing) {
        if (style == "b") state.poetry.break_stanza();
        return at;
    }
    auto content = convert_usx_inline(tokens, at, "para");
    if (!content) return std::unexpected(content.error());
    if (style == "b") {
        if (!is_blank(content->nodes)) return std::unexpected(usx_error("<para style=\"b\"> with content"));
        state.poetry.break_stanza();
        return content->next;
    }
    if (auto level = poetry_level(style)) {
        state.poetry.lines.push_back({phrase(std::move(*level), std::move(content->nodes))});
        return content->next;
    }
    flush_stichoi(state.poetry, state.blocks);
    std::string marker = normalize_marker(style);
    if (marker == "p") {
        state.blocks.push_back(ParaNode{para::Paragraph{std::move(content->nodes)}});
    } else if (is_paragraph_marker(marker) || is_heading_marker(marker)) {
        state.blocks.push_back(typed_block(std::move(marker), std::move(content->nodes)));
    } else if (marker != "usfm" && marker != "ide" && marker != "rem" && marker != "sts") {
        return std::unexpected(usx_error("unsupported para style `" + marker + "`"));
    }
    return content->next;
}

Result<std::size_t> read_book_level(Tokens tokens, std::size_t at, UsxState& state) {
    const XmlToken& token = tokens[at++];
    if (const auto* text = std::get_if<XmlText>(&token)) {
        if (trim_white_space(text->text).empty()) return at;
    } else if (const auto* close = std::get_if<XmlClose>(&token)) {
        if (close->name == "usx") return at;
    } else {
        const auto& open = std::get<XmlOpen>(token);
        if (open.name == "usx") return at;
        if (open.name == "book") return read_book(tokens, open, at, state);
        if (open.name == "para") return read_para(tokens, open, at, state);
        if (open.name == "chapter") {
            if (auto number = xml_attr(open.attrs, "number")) {
                flush_stichoi(state.poetry, state.blocks);
                state.blocks.push_back(chapter_paragraph(std::string(*number)));
            }
            return at;
        }
    }
    return std::unexpected(unexpected_token(token, "at book level"));
}

}  // namespace

std::string usx_ref_target(std::string_view loc) {
    std::string target;
    std::size_t start = 0;
    while (true) {
        std::size_t end = loc.find(';', start);
        auto piece = usx_ref_to_osis(loc.substr(start, end == std::string_view::npos ? end : end - start));
        if (!piece) return text_slug(loc);
        if (!target.empty()) target += ",";
        target += *piece;
        if (end == std::string_view::npos) return target;
        start = end + 1;
    }
}

std::expected<VemraDocument, VemraError> import_usx(std::string_view text) {
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(tokens.error());
    UsxState state;
    std::size_t at = 0;
    while (at < tokens->size()) {
        auto next = read_book_level(*tokens, at, state);
        if (!next) return std::unexpected(next.error());
        at = *next;
    }
    if (!state.code) return std::unexpected(usx_error("missing <book code>"));
    state.finish_book();
    return VemraDocument{"ve-usfm", std::move(state.books), std::nullopt};
}

}  // namespace tolvo::vemra
