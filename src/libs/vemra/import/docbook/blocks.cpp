// Block content: paragraphs and titles, info blocks, sections, lists,
// admonitions, block quotes, footnotes, anchors, media objects and program
// listings.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/docbook/convert.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra::docbook {
namespace {

struct Container {
    std::string_view element;
    std::string_view sim;
};

constexpr Container kContainers[] = {
    {"itemizedlist", "--"}, {"orderedlist", ".."}, {"listitem", "-"},
    {"note", "!"},          {"warning", "!!"},     {"blockquote", ">"},
};

std::optional<std::string_view> container_sim(std::string_view element) {
    for (const Container& c : kContainers) {
        if (c.element == element) return c.sim;
    }
    return std::nullopt;
}

Result<std::size_t> convert_title(Tokens tokens, std::size_t start, std::uint64_t& counter,
                                  std::vector<ParaNode>& blocks) {
    auto title = convert_docbook_inline(tokens, start, "title", counter);
    if (!title) return std::unexpected(std::move(title.error()));
    blocks.push_back(jats::title_marker_paragraph(std::move(title->nodes)));
    extend_para_nodes(blocks, std::move(title->notes));
    return title->next;
}

// Only the titles of an info block are read; the rest is skipped whole.
Result<std::size_t> convert_info(Tokens tokens, std::size_t start, std::uint64_t& counter,
                                 std::vector<ParaNode>& blocks) {
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], "info")) return i + 1;
        const auto* open = std::get_if<XmlOpen>(&tokens[i]);
        Result<std::size_t> next = i + 1;
        if (open && !open->self_closing) {
            next = open->name == "title" ? convert_title(tokens, i + 1, counter, blocks)
                                         : find_matching_close(tokens, i + 1, open->name);
        }
        if (!next) return std::unexpected(as_import_error(Importer::Docbook, std::move(next.error())));
        i = *next;
    }
    return std::unexpected(docbook_error("unterminated <info>"));
}

Result<std::size_t> convert_media(Tokens tokens, std::size_t at, std::vector<ParaNode>& blocks) {
    const VemraError missing = docbook_error("mediaobject without an imagedata fileref");
    if (std::get<XmlOpen>(tokens[at]).self_closing) return std::unexpected(missing);
    std::optional<std::string> path;
    for (std::size_t i = at + 1; i < tokens.size(); ++i) {
        const bool closes = is_close_named(tokens[i], "mediaobject");
        if (closes && !path) return std::unexpected(missing);
        if (closes) {
            blocks.push_back(ParaNode{para::Enmedia{std::move(*path)}});
            return i + 1;
        }
        const auto* open = std::get_if<XmlOpen>(&tokens[i]);
        if (!path && open && open->name == "imagedata") path = jats::attr_value(*open, "fileref");
    }
    return std::unexpected(docbook_error("unterminated <mediaobject>"));
}

Result<std::size_t> convert_listing(Tokens tokens, std::size_t at, std::vector<ParaNode>& blocks) {
    auto language = jats::attr_value(std::get<XmlOpen>(tokens[at]), "language");
    auto text = jats::xml_element_text(tokens, at + 1, "programlisting");
    if (!text) return std::unexpected(std::move(text.error()));
    Genoses params;
    if (language) params.push_back(std::move(*language));
    blocks.push_back(ParaNode{para::Verbatim{std::move(text->text), std::move(params), std::nullopt}});
    return text->next;
}

// A sim over the element's blocks: a section takes its title as lemma.
Result<std::size_t> convert_container(Tokens tokens, std::size_t at, std::uint64_t& counter,
                                      std::vector<ParaNode>& blocks) {
    const XmlOpen& open = std::get<XmlOpen>(tokens[at]);
    const bool section = open.name == "section" || open.name == "sect1";
    const bool footnote = open.name == "footnote";
    auto content = convert_docbook_blocks(tokens, at + 1, open.name, counter);
    if (!content) return std::unexpected(std::move(content.error()));
    auto id = jats::attr_value(open, "xml:id");
    if (footnote) {
        blocks.push_back(jats::footnote_body(std::move(content->blocks), std::move(id)));
    } else if (section) {
        auto title = jats::take_leading_title(content->blocks);
        if (!title) return std::unexpected(docbook_error("section without a title"));
        blocks.push_back(make_rst_para_sim("#", std::move(*title), std::move(content->blocks), std::move(id)));
    } else {
        blocks.push_back(make_rst_para_sim(*container_sim(open.name), {}, std::move(content->blocks), std::nullopt));
    }
    return content->next;
}

Result<std::size_t> convert_block_element(Tokens tokens, std::size_t at, std::uint64_t& counter,
                                          std::vector<ParaNode>& blocks) {
    const std::string& name = std::get<XmlOpen>(tokens[at]).name;
    if (name == "para") {
        auto run = convert_docbook_inline(tokens, at + 1, "para", counter);
        if (!run) return std::unexpected(std::move(run.error()));
        blocks.push_back(ParaNode{para::Paragraph{std::move(run->nodes)}});
        extend_para_nodes(blocks, std::move(run->notes));
        return run->next;
    }
    if (name == "title") return convert_title(tokens, at + 1, counter, blocks);
    if (name == "info") return convert_info(tokens, at + 1, counter, blocks);
    if (name == "section" || name == "sect1" || name == "footnote" || container_sim(name)) {
        return convert_container(tokens, at, counter, blocks);
    }
    if (name == "anchor") {
        auto anchor = docbook_anchor(tokens, at);
        if (!anchor) return std::unexpected(std::move(anchor.error()));
        blocks.push_back(ParaNode{para::Paragraph{{std::move(anchor->anchor)}}});
        return anchor->next;
    }
    if (name == "mediaobject") return convert_media(tokens, at, blocks);
    if (name == "programlisting") return convert_listing(tokens, at, blocks);
    return std::unexpected(docbook_error(jats::unsupported(tokens[at], " at block level")));
}

}  // namespace

VemraError docbook_error(std::string detail) { return import_error(Importer::Docbook, std::move(detail)); }

VemraError unterminated(std::string_view name) { return docbook_error("unterminated <" + std::string(name) + ">"); }

Result<BlocksAt> convert_docbook_blocks(Tokens tokens, std::size_t start, std::string_view end,
                                        std::uint64_t& counter) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Docbook));
    std::vector<ParaNode> blocks;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            const std::string_view trimmed = trim_white_space(text->text);
            if (!trimmed.empty()) {
                return std::unexpected(docbook_error("bare text at block level: `" + std::string(trimmed) + "`"));
            }
            ++i;
            continue;
        }
        if (is_close_named(token, end)) return BlocksAt{std::move(blocks), i + 1};
        if (!std::holds_alternative<XmlOpen>(token)) {
            return std::unexpected(docbook_error(jats::unsupported(token, " at block level")));
        }
        auto next = convert_block_element(tokens, i, counter, blocks);
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
    }
    return std::unexpected(unterminated(end));
}

}  // namespace tolvo::vemra::docbook
