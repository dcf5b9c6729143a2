// The block level: headings, paragraphs, lists and their items, divisions,
// preformatted text, images and block quotations; tables and verse
// divisions go to their own converters.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/html/convert.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/xml/entities.h"

namespace tolvo::vemra::html {
namespace {

ParaNode sim_block(std::string_view sim, std::vector<ParaNode> children, Genoses params = {},
                   std::optional<std::string> onym = std::nullopt) {
    ParaNode node = make_rst_para_sim(sim, {}, std::move(children), std::move(onym));
    node.node.get<para::SimBlock>().set_genoses(std::move(params));
    return node;
}

std::optional<std::uint64_t> heading_level(std::string_view name) {
    if (!name.starts_with('h')) return std::nullopt;
    auto level = html_decimal(name.substr(1));
    if (!level || *level < 1 || *level > 6) return std::nullopt;
    return level;
}

Result<BlockAt> html_list(Tokens tokens, std::size_t start, const std::string& name) {
    const bool ordered = name == "ol";
    std::vector<ParaNode> items;
    for (std::size_t i = start;;) {
        if (i < tokens.size() && is_blank_text(tokens[i])) {
            ++i;
            continue;
        }
        if (i < tokens.size() && is_close_named(tokens[i], name)) {
            return BlockAt{sim_block(ordered ? ".." : "--", std::move(items)), i + 1};
        }
        const auto* open = i < tokens.size() ? std::get_if<XmlOpen>(&tokens[i]) : nullptr;
        if (!open || open->name != "li") {
            return std::unexpected(html_import_error("expected `<li>` or `</" + name + ">`"));
        }
        auto item = html_list_item(tokens, i + 1);
        if (!item) return std::unexpected(std::move(item.error()));
        ParaNode node = sim_block(ordered ? "." : "-", std::move(item->nodes));
        if (ordered) {
            // A run of items must count 1, 2, 3 to pass kanonizo: a `value` that breaks the count is
            // left for the canonicaliser to number, rather than failing the whole page.
            auto value = xml_attr(open->attrs, "value");
            auto number = value ? html_decimal(*value) : std::nullopt;
            const std::uint64_t place = items.size() + 1;
            node.node.get<para::SimBlock>().set_taxis(!number || *number == place ? TaxisSlot::written(place)
                                                                                  : TaxisSlot::empty());
        }
        items.push_back(std::move(node));
        i = item->next;
    }
}

Result<BlockAt> html_pre(Tokens tokens, std::size_t start) {
    std::size_t i = start;
    const auto* first = i < tokens.size() ? std::get_if<XmlOpen>(&tokens[i]) : nullptr;
    const bool code = first && first->name == "code";
    if (code) ++i;
    std::string text;
    for (; i < tokens.size(); ++i) {
        const auto* raw = std::get_if<XmlText>(&tokens[i]);
        if (!raw) break;
        text += decode_xml_entities(raw->text);
    }
    if (code) {
        if (i >= tokens.size() || !is_close_named(tokens[i], "code")) {
            return std::unexpected(html_import_error("unclosed `<code>` in `<pre>`"));
        }
        ++i;
    }
    if (i >= tokens.size() || !is_close_named(tokens[i], "pre")) {
        return std::unexpected(html_import_error("unclosed `<pre>`"));
    }
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    return BlockAt{ParaNode{para::Verbatim{std::move(text), {}, std::nullopt}}, i + 1};
}

Result<BlockAt> html_division(Tokens tokens, std::size_t start, const XmlOpen& open) {
    Genoses words = class_words(open);
    if (!words.empty() && words.front() == "verse") {
        words.erase(words.begin());
        auto value = xml_attr(open.attrs, "data-taxis");
        auto number = value ? html_decimal(*value) : std::nullopt;
        return html_verse(tokens, start, number ? TaxisSlot::written(*number) : TaxisSlot::absent(),
                          std::move(words));
    }
    auto children = html_blocks(tokens, start, "div");
    if (!children) return std::unexpected(std::move(children.error()));
    return BlockAt{sim_block("_", std::move(children->nodes), std::move(words), nonempty_attr(open, "id")),
                   children->next};
}

Result<BlockAt> html_block_element(Tokens tokens, std::size_t start, const XmlOpen& open) {
    const std::string& name = open.name;
    if (auto level = heading_level(name)) {
        auto content = html_inline(tokens, start, name, false);
        if (!content) return std::unexpected(std::move(content.error()));
        return BlockAt{paragraph_with_sim(std::string(*level, '#'), std::move(content->nodes), std::nullopt),
                       content->next};
    }
    if (name == "p") {
        auto content = html_inline(tokens, start, "p", false);
        if (!content) return std::unexpected(std::move(content.error()));
        return BlockAt{ParaNode{para::Paragraph{std::move(content->nodes)}}, content->next};
    }
    if (name == "ul" || name == "ol") return html_list(tokens, start, name);
    if (name == "div") return html_division(tokens, start, open);
    if (name == "pre") return html_pre(tokens, start);
    if (name == "img") {
        auto src = xml_attr(open.attrs, "src");
        if (!src) return std::unexpected(html_import_error("img without src"));
        std::size_t next = start;
        if (!open.self_closing && next < tokens.size() && is_close_named(tokens[next], "img")) ++next;
        return BlockAt{ParaNode{para::Enmedia{std::string(*src)}}, next};
    }
    if (name == "table") {
        auto id = xml_attr(open.attrs, "id");
        return html_table(tokens, start, id ? std::optional<std::string>(*id) : std::nullopt);
    }
    if (name == "blockquote") {
        auto children = html_blocks(tokens, start, "blockquote");
        if (!children) return std::unexpected(std::move(children.error()));
        return BlockAt{sim_block(">", std::move(children->nodes)), children->next};
    }
    return std::unexpected(html_import_error("unsupported element at block level: `<" + name + ">`"));
}

}  // namespace

Result<BlocksAt> html_blocks(Tokens tokens, std::size_t start, std::optional<std::string_view> closing) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Html));
    std::vector<ParaNode> nodes;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            const std::string_view trimmed = trim_white_space(text->text);
            if (!trimmed.empty()) {
                return std::unexpected(html_import_error("bare text at block level: `" + std::string(trimmed) + "`"));
            }
            ++i;
        } else if (const auto* close = std::get_if<XmlClose>(&token)) {
            if (closing && close->name == *closing) return BlocksAt{std::move(nodes), i + 1};
            return std::unexpected(unexpected_close_error(close->name));
        } else {
            auto block = html_block_element(tokens, i + 1, std::get<XmlOpen>(token));
            if (!block) return std::unexpected(std::move(block.error()));
            nodes.push_back(std::move(block->node));
            i = block->next;
        }
    }
    if (closing) return std::unexpected(unclosed_error(*closing));
    return BlocksAt{std::move(nodes), tokens.size()};
}

Result<BlocksAt> html_list_item(Tokens tokens, std::size_t start) {
    bool inline_content = false;
    if (start < tokens.size()) {
        if (const auto* text = std::get_if<XmlText>(&tokens[start])) {
            inline_content = !trim_white_space(text->text).empty();
        } else if (const auto* open = std::get_if<XmlOpen>(&tokens[start])) {
            inline_content = open->name == "em" || open->name == "span" || open->name == "code" || open->name == "strong";
        }
    }
    if (!inline_content) return html_blocks(tokens, start, "li");
    auto content = html_inline(tokens, start, "li", false);
    if (!content) return std::unexpected(std::move(content.error()));
    std::vector<ParaNode> blocks;
    blocks.push_back(ParaNode{para::Paragraph{std::move(content->nodes)}});
    return BlocksAt{std::move(blocks), content->next};
}

}  // namespace tolvo::vemra::html
