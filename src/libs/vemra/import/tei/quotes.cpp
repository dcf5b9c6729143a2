// Quotations, citations, epigraphs, note bodies and figures.
#include <utility>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/convert.h"

namespace tolvo::vemra::tei {
namespace {

// The block quotation over the quoted blocks, the attribution below it.
ParaNode quotation_block(std::string_view sim, std::vector<ParaNode> blocks, std::vector<EndoNode> attribution) {
    ParaNode block = para_sim(sim, {}, std::move(blocks));
    block.node.get<para::SimBlock>().set_hypograph(std::move(attribution));
    return block;
}

// A "bibl": its run becomes the attribution, its side blocks join `blocks`.
Result<std::size_t> read_attribution(Tokens tokens, std::size_t at, TeiContext& context,
                                     std::vector<EndoNode>& attribution, std::vector<ParaNode>& blocks) {
    if (as_open(tokens[at])->self_closing) return at + 1;
    auto content = convert_tei_content(tokens, at + 1, "bibl", context);
    if (!content) return std::unexpected(content.error());
    attribution = std::move(content->run);
    append_blocks(blocks, std::move(content->blocks));
    return content->next;
}

Result<std::size_t> read_quote_into(Tokens tokens, std::size_t at, TeiContext& context, std::vector<ParaNode>& blocks) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.self_closing) return at + 1;
    auto quoted = convert_quote_content(tokens, at + 1, open.name, context);
    if (!quoted) return std::unexpected(quoted.error());
    append_blocks(blocks, std::move(quoted->blocks));
    return quoted->next;
}

Result<std::size_t> read_line_group_into(Tokens tokens, std::size_t at, TeiContext& context,
                                         std::vector<ParaNode>& blocks) {
    if (as_open(tokens[at])->self_closing) return at + 1;
    auto verse = convert_line_group(tokens, at + 1, context);
    if (!verse) return std::unexpected(verse.error());
    blocks.push_back(std::move(verse->block));
    append_blocks(blocks, std::move(verse->extras));
    return verse->next;
}

}  // namespace

Result<BlocksResult> convert_quote_content(Tokens tokens, std::size_t start, std::string_view name,
                                           TeiContext& context) {
    std::size_t i = start;
    while (i < tokens.size()) {
        const XmlOpen* open = as_open(tokens[i]);
        // Milestones and the line and page beginnings an edition numbers stand before what is quoted.
        const bool milestone =
            open && open->self_closing && (open->name == "milestone" || open->name == "lb" || open->name == "pb");
        if (!is_blank(tokens[i]) && !milestone) break;
        ++i;
    }
    // Quoted verse, prose or speech (a play quoting a speech) is read as blocks.
    if (i < tokens.size() && (is_open_named(tokens[i], "l") || is_open_named(tokens[i], "p") ||
                              is_open_named(tokens[i], "lg") || is_open_named(tokens[i], "sp"))) {
        return convert_tei_blocks(tokens, start, name, 0, context);
    }
    auto content = convert_tei_content(tokens, start, name, context);
    if (!content) return std::unexpected(content.error());
    BlocksResult out;
    out.blocks.push_back(paragraph_of(std::move(content->run)));
    append_blocks(out.blocks, std::move(content->blocks));
    out.next = content->next;
    return out;
}

Result<BlocksResult> convert_tei_cit(Tokens tokens, std::size_t start, TeiContext& context) {
    std::vector<ParaNode> quoted;
    std::vector<EndoNode> attribution;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("cit"));
        const XmlToken& token = tokens[i];
        Result<std::size_t> next = i + 1;
        if (is_close_named(token, "cit")) {
            BlocksResult out;
            out.blocks.push_back(quotation_block("\"", std::move(quoted), std::move(attribution)));
            out.next = i + 1;
            return out;
        }
        if (is_blank(token)) {
        } else if (is_open_named(token, "quote") || is_open_named(token, "q")) {
            next = read_quote_into(tokens, i, context, quoted);
        } else if (is_open_named(token, "bibl")) {
            next = read_attribution(tokens, i, context, attribution, quoted);
        } else {
            return std::unexpected(unsupported_error(token, " in <cit>"));
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

Result<BlockResult> convert_tei_epigraph(Tokens tokens, std::size_t start, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    std::vector<ParaNode> blocks;
    std::vector<EndoNode> attribution;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("epigraph"));
        const XmlToken& token = tokens[i];
        Result<std::size_t> next = i + 1;
        const XmlOpen* open = as_open(token);
        if (is_close_named(token, "epigraph")) {
            return BlockResult{quotation_block("\"/", std::move(blocks), std::move(attribution)), {}, i + 1};
        }
        if (is_blank(token) || is_open_named(token, "cit") || is_close_named(token, "cit")) {
        } else if (open && open->name == "p") {
            if (!open->self_closing) {
                auto content = convert_tei_content(tokens, i + 1, "p", context);
                if (!content) return std::unexpected(content.error());
                blocks.push_back(paragraph_of(std::move(content->run)));
                append_blocks(blocks, std::move(content->blocks));
                next = content->next;
            } else {
                blocks.push_back(paragraph_of({}));
            }
        } else if (open && (open->name == "quote" || open->name == "q")) {
            next = read_quote_into(tokens, i, context, blocks);
        } else if (open && open->name == "bibl") {
            next = read_attribution(tokens, i, context, attribution, blocks);
        } else if (open && open->name == "lg") {
            next = read_line_group_into(tokens, i, context, blocks);
        } else if (open && (is_break(open->name) || open->name == "gap")) {
            next = skip_marker(tokens, i);
        } else {
            return std::unexpected(unsupported_error(token, " in <epigraph>"));
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

Result<BlocksResult> convert_tei_note_body(Tokens tokens, std::size_t start, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    BlocksResult out;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("note"));
        const XmlToken& token = tokens[i];
        const XmlOpen* open = as_open(token);
        if (open && open->name == "lg") {
            auto next = read_line_group_into(tokens, i, context, out.blocks);
            if (!next) return std::unexpected(next.error());
            i = *next;
        } else if (open && (open->name == "p" || open->name == "span")) {
            std::vector<EndoNode> run;
            std::size_t next = i + 1;
            if (!open->self_closing) {
                auto content = convert_tei_content(tokens, i + 1, open->name, context);
                if (!content) return std::unexpected(content.error());
                run = std::move(content->run);
                trim_endo_nodes(run);
                out.blocks.push_back(paragraph_of(std::move(run)));
                append_blocks(out.blocks, std::move(content->blocks));
                next = content->next;
            } else {
                out.blocks.push_back(paragraph_of({}));
            }
            i = next;
        } else if (is_close_named(token, "note")) {
            if (out.blocks.empty()) out.blocks.push_back(paragraph_of({}));
            out.next = i + 1;
            return out;
        } else {
            auto content = convert_tei_content(tokens, i, "note", context);
            if (!content) return std::unexpected(content.error());
            append_blocks(out.blocks, std::move(content->blocks));
            trim_endo_nodes(content->run);
            if (!content->run.empty()) out.blocks.push_back(paragraph_of(std::move(content->run)));
            if (out.blocks.empty()) out.blocks.push_back(paragraph_of({}));
            out.next = content->next;
            return out;
        }
    }
}

Result<BlockResult> convert_tei_figure(Tokens tokens, std::size_t start, TeiContext& context,
                                       std::optional<std::string> onym) {
    std::vector<EndoNode> caption;
    std::vector<ParaNode> media;
    std::vector<ParaNode> extras;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("figure"));
        const XmlToken& token = tokens[i];
        const XmlOpen* open = as_open(token);
        Result<std::size_t> next = i + 1;
        if (is_close_named(token, "figure")) {
            ParaNode figure = para_sim("<", std::move(caption), std::move(media), false);
            figure.node.get<para::SimBlock>().set_onym(std::move(onym));
            return BlockResult{std::move(figure), std::move(extras), i + 1};
        }
        if (is_blank(token)) {
        } else if (open && open->name == "graphic") {
            if (auto url = attr_value(*open, "url")) media.push_back(ParaNode{para::Enmedia{std::move(*url)}});
            next = skip_marker(tokens, i);
        } else if (open && open->name == "figDesc") {
            next = skip_element(tokens, i);
        } else if (open && (open->name == "head" || open->name == "p")) {
            if (!open->self_closing) {
                auto content = convert_tei_content(tokens, i + 1, open->name, context);
                if (!content) return std::unexpected(content.error());
                if (open->name == "head" || caption.empty()) caption = std::move(content->run);
                append_blocks(extras, std::move(content->blocks));
                next = content->next;
            } else if (open->name == "head") {
                caption.clear();
            }
        } else {
            return std::unexpected(unsupported_error(token, " in <figure>"));
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

}  // namespace tolvo::vemra::tei
