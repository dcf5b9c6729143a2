// Body content: paragraphs, sections and their titles, display quotes, and
// the inline elements with footnotes and citations.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/jats/convert.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::jats {
namespace {

std::string_view section_sim(std::uint32_t depth) {
    static constexpr std::string_view kSims[] = {"#", "##", "###", "####"};
    return kSims[depth < 3 ? depth : 3];
}

EndoNode endo_sim(std::string_view sim, std::vector<EndoNode> children) {
    return EndoNode{endo::SimSpan{std::string(sim), std::move(children), {}, std::nullopt, 1}};
}

VemraError unterminated(std::string_view name) { return jats_error("unterminated <" + std::string(name) + ">"); }

Result<std::size_t> convert_xref(Tokens tokens, std::size_t at, RunAt& run) {
    const XmlOpen& open = std::get<XmlOpen>(tokens[at]);
    if (xml_attr(open.attrs, "ref-type") != "bibr") {
        return std::unexpected(jats_error("only xref[ref-type=bibr] is supported"));
    }
    auto rid = attr_value(open, "rid");
    if (!rid) return std::unexpected(jats_error("xref without rid"));
    run.nodes.push_back(EndoNode{endo::Monosim{">[", std::move(*rid), {}, std::nullopt}});
    return find_matching_close(tokens, at + 1, "xref");
}

Result<std::size_t> convert_inline_element(Tokens tokens, std::size_t at, std::uint64_t& counter, RunAt& run) {
    const XmlOpen& open = std::get<XmlOpen>(tokens[at]);
    const std::string& name = open.name;
    if (name == "bold" || name == "italic" || name == "ext-link") {
        auto content = convert_jats_inline(tokens, at + 1, name, counter);
        if (!content) return std::unexpected(std::move(content.error()));
        if (name == "ext-link") {
            auto href = attr_value(open, "xlink:href");
            run.nodes.push_back(make_link_sim(href ? std::move(*href) : concat_text_nodes(content->nodes)));
        } else {
            run.nodes.push_back(endo_sim(name == "bold" ? "*" : "/", std::move(content->nodes)));
        }
        extend_para_nodes(run.notes, std::move(content->notes));
        return content->next;
    }
    if (name == "monospace") {
        auto text = xml_element_text(tokens, at + 1, "monospace");
        if (!text) return std::unexpected(std::move(text.error()));
        run.nodes.push_back(EndoNode{endo::Verbatim{std::move(text->text), {}, std::nullopt}});
        return text->next;
    }
    if (name == "xref") return convert_xref(tokens, at, run);
    if (name == "fn") {
        std::string label = next_footnote_label(counter);
        auto body = convert_jats_blocks(tokens, at + 1, "fn", 0, counter);
        if (!body) return std::unexpected(std::move(body.error()));
        push_footnote(run, std::move(label), std::move(body->blocks));
        return body->next;
    }
    return std::unexpected(jats_error(unsupported(tokens[at], " inline")));
}

Result<std::size_t> convert_section(Tokens tokens, std::size_t start, std::uint32_t depth, std::uint64_t& counter,
                                    std::vector<ParaNode>& blocks) {
    auto content = convert_jats_blocks(tokens, start, "sec", depth + 1, counter);
    if (!content) return std::unexpected(std::move(content.error()));
    auto title = take_leading_title(content->blocks);
    if (!title) return std::unexpected(jats_error("sec without a title"));
    blocks.push_back(make_rst_para_sim(section_sim(depth), std::move(*title), std::move(content->blocks), std::nullopt));
    return content->next;
}

Result<std::size_t> convert_title(Tokens tokens, std::size_t start, std::string_view end, std::uint64_t& counter,
                                  std::vector<ParaNode>& blocks) {
    auto title = convert_jats_inline(tokens, start, "title", counter);
    if (!title) return std::unexpected(std::move(title.error()));
    if (blocks.empty() && end == "abstract" && title->notes.empty()) return title->next;
    if (!blocks.empty() || end != "sec") {
        return std::unexpected(jats_error("<title> outside the head of a <sec> (in <" + std::string(end) + ">)"));
    }
    blocks.push_back(title_marker_paragraph(std::move(title->nodes)));
    extend_para_nodes(blocks, std::move(title->notes));
    return title->next;
}

}  // namespace

VemraError jats_error(std::string detail) { return import_error(Importer::Jats, std::move(detail)); }

Result<BlocksAt> convert_jats_blocks(Tokens tokens, std::size_t start, std::string_view end, std::uint32_t depth,
                                     std::uint64_t& counter) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Jats));
    std::vector<ParaNode> blocks;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            const std::string_view trimmed = trim_white_space(text->text);
            if (!trimmed.empty()) {
                return std::unexpected(jats_error("bare text at block level: `" + std::string(trimmed) + "`"));
            }
            ++i;
            continue;
        }
        if (is_close_named(token, end)) return BlocksAt{std::move(blocks), i + 1};
        const auto* open = std::get_if<XmlOpen>(&token);
        Result<std::size_t> next = 0;
        if (open && open->name == "p") {
            auto run = convert_jats_inline(tokens, i + 1, "p", counter);
            if (!run) return std::unexpected(std::move(run.error()));
            blocks.push_back(ParaNode{para::Paragraph{std::move(run->nodes)}});
            extend_para_nodes(blocks, std::move(run->notes));
            next = run->next;
        } else if (open && open->name == "sec") {
            next = convert_section(tokens, i + 1, depth, counter, blocks);
        } else if (open && open->name == "title") {
            next = convert_title(tokens, i + 1, end, counter, blocks);
        } else if (open && open->name == "disp-quote") {
            auto quoted = convert_jats_blocks(tokens, i + 1, "disp-quote", depth, counter);
            if (!quoted) return std::unexpected(std::move(quoted.error()));
            blocks.push_back(make_rst_para_sim("\"", {}, std::move(quoted->blocks), std::nullopt));
            next = quoted->next;
        } else {
            return std::unexpected(jats_error(unsupported(token, " at block level")));
        }
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
    }
    return std::unexpected(unterminated(end));
}

Result<RunAt> convert_jats_inline(Tokens tokens, std::size_t start, std::string_view end, std::uint64_t& counter) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Jats));
    RunAt run;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            push_inline_text(run.nodes, text->text);
            ++i;
            continue;
        }
        if (is_close_named(token, end)) {
            trim_endo_nodes(run.nodes);
            run.next = i + 1;
            return run;
        }
        if (!std::holds_alternative<XmlOpen>(token)) return std::unexpected(jats_error(unsupported(token, " inline")));
        auto next = convert_inline_element(tokens, i, counter, run);
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
    }
    return std::unexpected(unterminated(end));
}

}  // namespace tolvo::vemra::jats
