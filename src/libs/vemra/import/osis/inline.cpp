#include "libs/vemra/import/osis/inline.h"

#include <utility>
#include <variant>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/scripture/scripture.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra::osis {
namespace {

std::string last_dot_part(std::string_view value) {
    std::size_t dot = value.rfind('.');
    return std::string(dot == std::string_view::npos ? value : value.substr(dot + 1));
}

// Trimmed content behind a leading monosim, as one phrase.
void push_osis_phrase(std::vector<EndoNode>& out, std::string marker, std::vector<EndoNode> children,
                      std::optional<EndoNode> first = std::nullopt) {
    trim_endo_nodes(children);
    if (first) children.insert(children.begin(), std::move(*first));
    out.push_back(phrase(std::move(marker), std::move(children)));
}

std::string_view attr_or_empty(const XmlOpen& open, std::string_view name) {
    return xml_attr(open.attrs, name).value_or("");
}

// How an inline element's converted content lands in the list.
Result<void> place_element(const XmlOpen& open, std::vector<EndoNode> content, std::vector<EndoNode>& out) {
    const std::string& name = open.name;
    std::string_view type = attr_or_empty(open, "type");
    auto splice = [&]() -> Result<void> {
        append_endo_nodes(out, std::move(content));
        return {};
    };
    auto as_phrase = [&](std::string marker, std::optional<EndoNode> first = std::nullopt) -> Result<void> {
        push_osis_phrase(out, std::move(marker), std::move(content), std::move(first));
        return {};
    };
    if (name == "a" || name == "w" || name == "rdg" || name == "catchWord") return splice();
    if (name == "q") {
        auto who = xml_attr(open.attrs, "who");
        if (!who) return splice();
        return as_phrase(*who == kWordsOfChristSpeaker ? "wj" : "said", make_slug_monosim("?:", *who));
    }
    if (name == "hi") {
        if (type == "bold") return as_phrase("bd");
        if (type == "italic") return as_phrase("it");
        if (type == "small-caps") return as_phrase("sc");
        if (type == "normal") return as_phrase("no");
        return as_phrase("em");
    }
    if (name == "seg") {
        if (type == "selah") return as_phrase("qs");
        if (type == "keyword") return as_phrase("k");
        if (type == "otPassage") return as_phrase("qt");
        if (!type.empty()) return as_phrase(std::string(type));
        return splice();
    }
    if (name == "name") return type == "x-workTitle" ? as_phrase("bk") : splice();
    if (name == "signed") return as_phrase("sig");
    if (name == "foreign") return as_phrase("tl");
    if (name == "divineName") return as_phrase("nd");
    if (name == "transChange") return as_phrase("add");
    if (name == "reference") {
        auto ref = xml_attr(open.attrs, "osisref");
        if (!ref) return splice();
        return as_phrase("ref", osis_target(*ref));
    }
    return std::unexpected(osis_error("unsupported inline element <" + name + ">"));
}

Result<Converted> convert_osis_note(Tokens tokens, std::size_t at, bool cross_reference) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Osis));
    std::vector<EndoNode> nodes;
    while (at < tokens.size()) {
        const XmlToken& token = tokens[at++];
        if (const auto* close = std::get_if<XmlClose>(&token)) {
            if (close->name == "note") return Converted{std::move(nodes), at};
            return std::unexpected(osis_error("unmatched </" + close->name + "> in a note"));
        }
        if (const auto* text = std::get_if<XmlText>(&token)) {
            nodes.push_back(EndoNode{endo::Text{collapse_white_space(decode_xml_entities(text->text))}});
            continue;
        }
        const auto& open = std::get<XmlOpen>(token);
        if (open.self_closing) continue;
        auto content = convert_osis_inline(tokens, at, open.name);
        if (!content) return std::unexpected(content.error());
        at = content->next;
        if (open.name != "reference") {
            append_endo_nodes(nodes, std::move(content->nodes));
            continue;
        }
        std::optional<EndoNode> target;
        if (auto ref = xml_attr(open.attrs, "osisref")) target = osis_target(*ref);
        push_osis_phrase(nodes, cross_reference ? "xo" : "fr", std::move(content->nodes), std::move(target));
    }
    return std::unexpected(osis_error("unterminated <note>"));
}

Result<std::size_t> read_note(Tokens tokens, const XmlOpen& open, std::size_t at, std::vector<EndoNode>& out) {
    if (open.self_closing) return at;
    bool cross_reference = attr_or_empty(open, "type") == "crossReference";
    auto body = convert_osis_note(tokens, at, cross_reference);
    if (!body) return std::unexpected(body.error());
    trim_endo_nodes(body->nodes);
    if (auto ref = xml_attr(open.attrs, "osisref")) body->nodes.insert(body->nodes.begin(), osis_target(*ref));
    out.push_back(
        EndoNode{endo::SimSpan{"^", std::move(body->nodes), {cross_reference ? "x" : "f"}, std::nullopt, 1}});
    return body->next;
}

}  // namespace

VemraError osis_error(std::string detail) { return import_error(Importer::Osis, std::move(detail)); }

std::optional<std::string> osis_number_label(const std::vector<XmlAttribute>& attrs) {
    if (auto n = xml_attr(attrs, "n")) return std::string(*n);
    if (auto id = xml_attr(attrs, "osisid")) return last_dot_part(*id);
    if (auto sid = xml_attr(attrs, "sid")) return last_dot_part(*sid);
    return std::nullopt;
}

void push_osis_text(std::vector<EndoNode>& nodes, const XmlText& text) {
    push_text_after_monosim(nodes, collapse_white_space(decode_xml_entities(text.text)));
}

EndoNode osis_target(std::string_view osis_ref) {
    // A list of references stays a list, never reads as a range.
    std::string joined;
    for (std::string_view piece : white_space_words(osis_ref)) {
        if (!joined.empty()) joined += ",";
        joined += text_slug(piece);
    }
    return EndoNode{endo::Monosim{"?>", std::move(joined), {}, std::nullopt}};
}

Result<Converted> convert_osis_inline(Tokens tokens, std::size_t at, std::string_view close_name) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Osis));
    std::vector<EndoNode> nodes;
    while (at < tokens.size()) {
        const XmlToken& token = tokens[at++];
        if (const auto* close = std::get_if<XmlClose>(&token)) {
            if (close->name == close_name) return Converted{std::move(nodes), at};
            if (close->name == "verse") {
                nodes.push_back(verse_end_mark());
                continue;
            }
            return std::unexpected(osis_error("unmatched </" + close->name + ">"));
        }
        if (const auto* text = std::get_if<XmlText>(&token)) {
            push_osis_text(nodes, *text);
            continue;
        }
        const auto& open = std::get<XmlOpen>(token);
        if (open.name == "note") {
            auto next = read_note(tokens, open, at, nodes);
            if (!next) return std::unexpected(next.error());
            at = *next;
            continue;
        }
        if (open.name == "verse") {
            if (xml_attr(open.attrs, "eid")) {
                nodes.push_back(verse_end_mark());
                continue;
            }
            if (auto number = osis_number_label(open.attrs)) push_verse_monosim(nodes, std::move(*number));
            continue;
        }
        // A chapter milestone crosses the paragraph that holds it; its
        // number rides in the run until the paragraph is split at it. In a
        // line of poetry it stays where it stands, as a verse mark does.
        if (open.name == "chapter" && open.self_closing && (close_name == "p" || close_name == "l")) {
            if (xml_attr(open.attrs, "eid")) continue;
            if (auto number = osis_number_label(open.attrs)) nodes.push_back(chapter_milestone(std::move(*number)));
            continue;
        }
        if (open.self_closing) {
            if (open.name == "q" || open.name == "lb" || open.name == "milestone") continue;
            return std::unexpected(osis_error("unexpected <" + open.name + "/> in inline content"));
        }
        space_after_monosim(nodes);
        auto content = convert_osis_inline(tokens, at, open.name);
        if (!content) return std::unexpected(content.error());
        at = content->next;
        auto placed = place_element(open, std::move(content->nodes), nodes);
        if (!placed) return std::unexpected(placed.error());
    }
    return std::unexpected(osis_error("unterminated <" + std::string(close_name) + ">"));
}

}  // namespace tolvo::vemra::osis
