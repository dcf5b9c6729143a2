// The inline level: text, emphasis, strong emphasis, spans and anchors,
// links and pointers, inline code, and in a strophe the line breaks.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/html/convert.h"
#include "libs/vemra/import/links.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/xml/entities.h"

namespace tolvo::vemra::html {
namespace {

EndoNode endo_sim(std::string sim, std::vector<EndoNode> children, Genoses params = {}) {
    return EndoNode{endo::SimSpan{std::move(sim), std::move(children), std::move(params), std::nullopt, 1}};
}

bool has_word(const Genoses& words, std::string_view word) {
    for (const std::string& w : words) {
        if (w == word) return true;
    }
    return false;
}

Result<std::size_t> html_link(Tokens tokens, std::size_t start, const XmlOpen& open, bool verse,
                              std::vector<EndoNode>& nodes) {
    auto href = xml_attr(open.attrs, "href");
    const std::string target(href ? trim_white_space(*href) : std::string_view{});
    auto content = html_inline(tokens, start, "a", verse);
    if (!content) return std::unexpected(std::move(content.error()));
    if (target.empty()) {
        append_endo_nodes(nodes, std::move(content->nodes));
    } else if (target.size() > 1 && target.starts_with('#') && has_word(class_words(open), "pointer")) {
        nodes.push_back(EndoNode{endo::Deixis{"_", target.substr(1), {}, std::nullopt}});
    } else {
        push_labelled_link(nodes, target, std::move(content->nodes));
    }
    return content->next;
}

Result<std::size_t> html_code(Tokens tokens, std::size_t start, std::vector<EndoNode>& nodes) {
    std::string text;
    std::size_t i = start;
    for (; i < tokens.size(); ++i) {
        const auto* raw = std::get_if<XmlText>(&tokens[i]);
        if (!raw) break;
        text += decode_xml_entities(raw->text);
    }
    if (i >= tokens.size() || !is_close_named(tokens[i], "code")) {
        return std::unexpected(html_import_error("unclosed `<code>`"));
    }
    nodes.push_back(EndoNode{endo::Verbatim{std::move(text), {}, std::nullopt}});
    return i + 1;
}

Result<std::size_t> html_inline_element(Tokens tokens, std::size_t start, const XmlOpen& open, bool verse,
                                        std::vector<EndoNode>& nodes) {
    const std::string& name = open.name;
    if (name == "br" && verse) {
        nodes.push_back(verse_line_break());
        return !open.self_closing && start < tokens.size() && is_close_named(tokens[start], "br") ? start + 1 : start;
    }
    if (name == "em" || name == "strong") {
        auto content = html_inline(tokens, start, name, verse);
        if (!content) return std::unexpected(std::move(content.error()));
        nodes.push_back(endo_sim(name == "em" ? "/" : "!", std::move(content->nodes)));
        return content->next;
    }
    if (name == "span") {
        Genoses words = class_words(open);
        auto content = html_inline(tokens, start, "span", verse);
        if (!content) return std::unexpected(std::move(content.error()));
        auto id = nonempty_attr(open, "id");
        if (content->nodes.empty() && words.empty() && id) {
            nodes.push_back(EndoNode{endo::Anchor{std::move(*id)}});
        } else {
            nodes.push_back(endo_sim(",", std::move(content->nodes), std::move(words)));
        }
        return content->next;
    }
    if (name == "a") return html_link(tokens, start, open, verse, nodes);
    if (name == "code") return html_code(tokens, start, nodes);
    return std::unexpected(html_import_error("unsupported inline element: `<" + name + ">`"));
}

}  // namespace

Result<InlineAt> html_inline(Tokens tokens, std::size_t start, std::string_view closing, bool verse) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Html));
    std::vector<EndoNode> nodes;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            nodes.push_back(EndoNode{endo::Text{decode_xml_entities(text->text)}});
            ++i;
        } else if (const auto* close = std::get_if<XmlClose>(&token)) {
            if (close->name == closing) return InlineAt{std::move(nodes), i + 1};
            return std::unexpected(unexpected_close_error(close->name));
        } else {
            auto next = html_inline_element(tokens, i + 1, std::get<XmlOpen>(token), verse, nodes);
            if (!next) return std::unexpected(std::move(next.error()));
            i = *next;
        }
    }
    return std::unexpected(unclosed_error(closing));
}

}  // namespace tolvo::vemra::html
