// Block content of bodies, sections, citations and annotations: headed
// sections by depth, paragraphs, quotations, images, breaks and tables.
// Elements outside the vocabulary are transparent.
#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/fb2/context.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra::fb2 {
namespace {

using Run = std::vector<EndoNode>;

std::string_view heading_symbol(std::size_t level) {
    if (level <= 1) return "#";
    if (level == 2) return "##";
    if (level == 3) return "###";
    return "####";
}

ParaNode paragraph(Run run) { return ParaNode{para::Paragraph{std::move(run)}}; }

std::optional<ParaNode> image_block(const XmlOpen& open) {
    const std::string_view href = href_attr(open.attrs).value_or("");
    if (!href.starts_with('#')) return std::nullopt;
    const std::string name = slashes_to_hyphens(href.substr(1));
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return ParaNode{para::Enmedia{"media/" + name}};
}

// Rows of cells as the table's own blocks, so a cell keeps any "|" it holds.
// A row or cell written self-closing is empty.
Result<std::pair<ParaNode, std::size_t>> convert_table(const Fb2Context& context, Tokens tokens, std::size_t i) {
    std::vector<ParaNode> rows;
    while (i < tokens.size() && !is_close_named(tokens[i], "table")) {
        const XmlOpen* row = tei::as_open(tokens[i++]);
        if (!row || row->name != "tr") continue;
        std::vector<ParaNode> cells;
        // A row left open ends with its table.
        while (!row->self_closing && i < tokens.size() && !is_close_named(tokens[i], "table")) {
            if (is_close_named(tokens[i], "tr")) {
                ++i;
                break;
            }
            const XmlOpen* cell = tei::as_open(tokens[i++]);
            if (!cell || (cell->name != "td" && cell->name != "th")) continue;
            std::vector<ParaNode> content;
            if (!cell->self_closing) {
                auto run = convert_fb2_inline(context, tokens, i, cell->name);
                if (!run) return std::unexpected(std::move(run.error()));
                if (!run->first.empty()) content.push_back(paragraph(std::move(run->first)));
                i = run->second;
            }
            cells.push_back(make_fb2_para_sim("+:", {}, std::move(content), {}, std::nullopt));
        }
        rows.push_back(make_fb2_para_sim("+-", {}, std::move(cells), {}, std::nullopt));
    }
    if (i < tokens.size()) ++i;
    return std::pair{make_fb2_para_sim("+", {}, std::move(rows), {}, std::nullopt), i};
}

class BlockWalk {
public:
    BlockWalk(const Fb2Context& context, Tokens tokens, std::size_t level)
        : context_(context), tokens_(tokens), level_(level) {}

    Result<Fb2Blocks> run(std::size_t i, std::string_view close_name) {
        while (i < tokens_.size()) {
            const XmlToken& token = tokens_[i];
            if (const XmlClose* close = tei::as_close(token)) {
                ++i;
                if (close->name == close_name) break;
                continue;
            }
            if (const XmlText* text = tei::as_text(token)) {
                loose_text(*text);
                ++i;
                continue;
            }
            const XmlOpen& open = std::get<XmlOpen>(token);
            if (open.self_closing) {
                self_closing(open);
                ++i;
                continue;
            }
            auto next = element(open, i + 1);
            if (!next) return std::unexpected(std::move(next.error()));
            i = *next;
        }
        out_.next = i;
        return std::move(out_);
    }

private:
    // Text standing directly among blocks is kept as a paragraph of its own.
    void loose_text(const XmlText& text) {
        const std::string collapsed = collapse_white_space(decode_xml_entities(text.text));
        const std::string_view trimmed = trim_white_space(collapsed);
        if (!trimmed.empty()) out_.blocks.push_back(paragraph({EndoNode{endo::Text{std::string(trimmed)}}}));
    }

    void self_closing(const XmlOpen& open) {
        if (open.name == "image") {
            if (auto block = image_block(open)) out_.blocks.push_back(std::move(*block));
        } else if (open.name == "empty-line") {
            out_.blocks.push_back(make_fb2_sim_paragraph("**", {EndoNode{endo::Text{" * * * "}}}));
        }
    }

    Result<std::size_t> inline_into(std::size_t at, std::string_view name, std::string_view sim) {
        auto run = convert_fb2_inline(context_, tokens_, at, name);
        if (!run) return std::unexpected(std::move(run.error()));
        if (!run->first.empty()) {
            out_.blocks.push_back(sim.empty() ? paragraph(std::move(run->first))
                                              : make_fb2_sim_paragraph(sim, std::move(run->first)));
        }
        return run->second;
    }

    Result<std::size_t> quotation(std::size_t at, std::string_view name, std::string_view sim) {
        auto inner = convert_fb2_blocks(context_, tokens_, at, name, level_);
        if (!inner) return std::unexpected(std::move(inner.error()));
        out_.blocks.push_back(
            make_fb2_para_sim(sim, {}, std::move(inner->blocks), std::move(inner->text_author), std::nullopt));
        return inner->next;
    }

    Result<std::size_t> section(const XmlOpen& open, std::size_t at) {
        std::optional<std::string> onym;
        if (auto id = xml_attr(open.attrs, "id"); id && is_name_token(*id)) onym = std::string(*id);
        auto inner = convert_fb2_blocks(context_, tokens_, at, "section", level_ + 1);
        if (!inner) return std::unexpected(std::move(inner.error()));
        const bool titled = !inner->title.empty();
        out_.blocks.push_back(make_fb2_para_sim(titled ? heading_symbol(level_ + 1) : "_", std::move(inner->title),
                                                std::move(inner->blocks), {}, std::move(onym)));
        return inner->next;
    }

    Result<std::size_t> element(const XmlOpen& open, std::size_t at) {
        const std::string& name = open.name;
        if (name == "p") return inline_into(at, "p", "");
        if (name == "subtitle") return inline_into(at, "subtitle", "#_");
        if (name == "section") return section(open, at);
        if (name == "cite") return quotation(at, "cite", "\"");
        if (name == "epigraph") return quotation(at, "epigraph", "\"/");
        if (name == "title") {
            auto title = convert_fb2_title(context_, tokens_, at);
            if (!title) return std::unexpected(std::move(title.error()));
            out_.title = std::move(title->first);
            return title->second;
        }
        if (name == "poem") {
            auto poem = convert_fb2_poem(context_, tokens_, at);
            if (!poem) return std::unexpected(std::move(poem.error()));
            extend_para_nodes(out_.blocks, std::move(poem->first));
            return poem->second;
        }
        if (name == "text-author") {
            auto run = convert_fb2_inline(context_, tokens_, at, "text-author");
            if (!run) return std::unexpected(std::move(run.error()));
            join_fb2_runs(out_.text_author, std::move(run->first), " ");
            return run->second;
        }
        if (name == "table") {
            auto table = convert_table(context_, tokens_, at);
            if (!table) return std::unexpected(std::move(table.error()));
            out_.blocks.push_back(std::move(table->first));
            return table->second;
        }
        if (name == "annotation" || name == "image") return find_matching_close(tokens_, at, name);
        auto inner = convert_fb2_blocks(context_, tokens_, at, name, level_);
        if (!inner) return std::unexpected(std::move(inner.error()));
        extend_para_nodes(out_.blocks, std::move(inner->blocks));
        if (out_.title.empty()) out_.title = std::move(inner->title);
        join_fb2_runs(out_.text_author, std::move(inner->text_author), "");
        return inner->next;
    }

    const Fb2Context& context_;
    Tokens tokens_;
    std::size_t level_;
    Fb2Blocks out_;
};

}  // namespace

Result<Fb2Blocks> convert_fb2_blocks(const Fb2Context& context, Tokens tokens, std::size_t start,
                                     std::string_view close_name, std::size_t level) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(fb2_depth_error());
    return BlockWalk(context, tokens, level).run(start, close_name);
}

Result<std::pair<Run, std::size_t>> convert_fb2_title(const Fb2Context& context, Tokens tokens, std::size_t i) {
    Run title;
    while (i < tokens.size()) {
        if (is_close_named(tokens[i], "title")) return std::pair{std::move(title), i + 1};
        const XmlOpen* open = tei::as_open(tokens[i]);
        if (!open || open->name != "p" || open->self_closing) {
            ++i;
            continue;
        }
        auto run = convert_fb2_inline(context, tokens, i + 1, "p");
        if (!run) return std::unexpected(std::move(run.error()));
        join_fb2_runs(title, std::move(run->first), " ");
        i = run->second;
    }
    return std::pair{std::move(title), i};
}

}  // namespace tolvo::vemra::fb2
