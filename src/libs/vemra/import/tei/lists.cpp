// Lists as item blocks, and tables as rows of cells with their spans.
#include <utility>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/tei/convert.h"

namespace tolvo::vemra::tei {
namespace {

ParaNode item_block(std::string_view sim, std::vector<EndoNode> lemma, std::vector<EndoNode> run) {
    std::vector<ParaNode> children;
    children.push_back(paragraph_of(std::move(run)));
    return para_sim(sim, std::move(lemma), std::move(children));
}

// The content list of a cell: its span monosims, then its trimmed run.
Result<std::pair<std::vector<EndoNode>, std::size_t>> read_cell(Tokens tokens, std::size_t at, TeiContext& context,
                                                                std::vector<ParaNode>& extras) {
    const XmlOpen& open = *as_open(tokens[at]);
    std::vector<EndoNode> content;
    for (auto [attribute, sim] : {std::pair{"cols", "+>"}, std::pair{"rows", "+_"}}) {
        auto value = attr_value(open, attribute);
        auto span = value ? parse_unsigned(*value) : std::nullopt;
        if (span && *span >= 2) content.push_back(plain_monosim(sim, std::move(*value)));
    }
    if (open.self_closing) return std::pair{std::move(content), at + 1};
    auto converted = convert_tei_content(tokens, at + 1, "cell", context);
    if (!converted) return std::unexpected(converted.error());
    append_blocks(extras, std::move(converted->blocks));
    trim_endo_nodes(converted->run);
    if (!content.empty() && !converted->run.empty()) content.push_back(text_node(" "));
    append_run(content, std::move(converted->run));
    return std::pair{std::move(content), converted->next};
}

Result<std::size_t> read_row(Tokens tokens, std::size_t at, TeiContext& context, std::vector<ParaNode>& rows,
                             std::vector<ParaNode>& extras) {
    const std::string_view sim = attr_value(*as_open(tokens[at]), "role") == "label" ? "+=" : "+-";
    std::vector<ParaNode> cells;
    if (as_open(tokens[at])->self_closing) {
        rows.push_back(para_sim(sim, {}, {}));
        return at + 1;
    }
    for (std::size_t i = at + 1;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("row"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "row")) {
            rows.push_back(para_sim(sim, {}, std::move(cells)));
            return i + 1;
        }
        if (is_blank(token)) {
            ++i;
            continue;
        }
        if (!is_open_named(token, "cell")) {
            return std::unexpected(tei_import_error("unsupported Some(" + xml_token_debug(token) + ") in <row>"));
        }
        auto cell = read_cell(tokens, i, context, extras);
        if (!cell) return std::unexpected(cell.error());
        std::vector<ParaNode> grammata;
        if (!cell->first.empty()) grammata.push_back(paragraph_of(std::move(cell->first)));
        cells.push_back(para_sim("+:", {}, std::move(grammata)));
        i = cell->second;
    }
}

}  // namespace

Result<BlocksResult> convert_tei_list(Tokens tokens, std::size_t start, bool ordered, TeiContext& context) {
    BlocksResult out;
    std::optional<std::vector<EndoNode>> label;
    std::uint64_t counter = 0;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("list"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "list")) {
            out.next = i + 1;
            return out;
        }
        if (is_blank(token)) {
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (!open || (open->name != "label" && open->name != "item" && open->name != "head")) {
            return std::unexpected(unsupported_error(token, " in <list>"));
        }
        if (open->self_closing && open->name == "label") {
            ++i;
            continue;
        }
        auto converted = element_content(tokens, i, *open, context);
        if (!converted) return std::unexpected(converted.error());
        InlineResult content = std::move(*converted);
        if (open->name == "label") {
            trim_endo_nodes(content.run);
            label = content.run.empty() ? std::nullopt : std::optional{std::move(content.run)};
        } else if (open->name == "head") {
            out.blocks.push_back(paragraph_with_sim("#_", std::move(content.run), std::nullopt));
        } else if (label) {
            std::vector<ParaNode> definition;
            definition.push_back(item_block(";", {}, std::move(content.run)));
            out.blocks.push_back(para_sim("::", std::move(*label), std::move(definition)));
            label.reset();
        } else {
            ParaNode item = item_block(ordered ? ".-" : "-", {}, std::move(content.run));
            if (ordered) item.node.get<para::SimBlock>().set_taxis(TaxisSlot::written(++counter));
            out.blocks.push_back(std::move(item));
        }
        append_blocks(out.blocks, std::move(content.blocks));
        i = content.next;
    }
}

Result<BlockResult> convert_tei_table(Tokens tokens, std::size_t start, TeiContext& context) {
    std::vector<EndoNode> head;
    std::vector<ParaNode> rows;
    std::vector<ParaNode> extras;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("table"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "table")) {
            return BlockResult{para_sim("+", std::move(head), std::move(rows)), std::move(extras), i + 1};
        }
        if (is_blank(token)) {
            ++i;
            continue;
        }
        Result<std::size_t> next = i + 1;
        if (is_open_named(token, "head")) {
            if (!as_open(token)->self_closing) {
                auto content = convert_tei_content(tokens, i + 1, "head", context);
                if (!content) return std::unexpected(content.error());
                head = std::move(content->run);
                append_blocks(extras, std::move(content->blocks));
                next = content->next;
            }
        } else if (is_open_named(token, "row")) {
            next = read_row(tokens, i, context, rows, extras);
        } else {
            return std::unexpected(unsupported_error(token, " in <table>"));
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

}  // namespace tolvo::vemra::tei
