#include "libs/vemra/import/usx/inline.h"

#include <optional>
#include <utility>
#include <variant>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/scripture/scripture.h"
#include "libs/vemra/import/usx/usx.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::usx {
namespace {

// Quotation milestones ride through the inline list as monosims with
// reserved names, which no markup can write, until the list is rebuilt.
using namespace std::string_view_literals;
constexpr std::string_view kQuoteStart = "\0qt-s"sv;
constexpr std::string_view kQuoteEnd = "\0qt-e"sv;

void push_quote_span(std::vector<EndoNode>& out, const std::string& speaker, std::vector<EndoNode> nodes) {
    trim_endo_nodes(nodes);
    if (nodes.empty()) return;
    if (!speaker.empty()) nodes.insert(nodes.begin(), EndoNode{endo::Monosim{"?:", speaker, {}, std::nullopt}});
    out.push_back(phrase("said", std::move(nodes)));
}

const endo::Monosim* quote_marker(const EndoNode& node) {
    const auto* monosim = node.node.get_if<endo::Monosim>();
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
    const TrimmedEnds ends = trim_endo_nodes(nodes);
    if (*style == "wj") nodes.insert(nodes.begin(), make_slug_monosim("?:", kWordsOfChristSpeaker));
    append_keeping_ends(out, {phrase(std::string(*style), std::move(nodes))}, ends);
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
                const TrimmedEnds ends = trim_endo_nodes(inner);
                append_keeping_ends(nodes, {phrase(std::move(style), std::move(inner))}, ends);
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
        out.push_back(EndoNode{endo::Monosim{std::string(kQuoteEnd), "", {}, std::nullopt}});
    }
    if (open.self_closing) return at;
    return find_matching_close(tokens, at, open.name);
}

Result<std::size_t> read_inline_element(Tokens tokens, const XmlOpen& open, std::size_t at,
                                        std::vector<EndoNode>& out) {
    if (open.name == "verse") {
        if (auto number = xml_attr(open.attrs, "number")) push_verse_monosim(out, std::string(*number));
        else if (xml_attr(open.attrs, "eid")) out.push_back(verse_end_mark());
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

}  // namespace

VemraError usx_error(std::string detail) { return import_error(Importer::Usx, std::move(detail)); }

VemraError unexpected_token(const XmlToken& token, std::string_view where) {
    return unexpected_token_error(Importer::Usx, token, where);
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
            push_text_after_monosim(nodes, decoded_text(*text));
            continue;
        }
        auto next = read_inline_element(tokens, std::get<XmlOpen>(token), at, nodes);
        if (!next) return std::unexpected(next.error());
        at = *next;
    }
    return std::unexpected(usx_error("unterminated <" + std::string(close_name) + ">"));
}

}  // namespace tolvo::vemra::usx
