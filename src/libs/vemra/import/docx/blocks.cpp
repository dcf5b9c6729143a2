// The block walk: paragraphs with their kind and level, tables, and the
// bookmarks that stand between paragraphs, up to the end of a named element.
#include <array>
#include <algorithm>
#include <utility>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/docx/table.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/text/lines.h"

namespace tolvo::vemra::docx {
namespace {

constexpr std::array<std::string_view, 10> kSkippedBlocks{
    "w:del",  "w:moveFrom", "w:trPr",  "w:tcPr",          "w:tblPr",           "w:tblGrid",
    "w:sectPr", "w:sdtPr",  "w:sdtEndPr", "w:bookmarkStart"};

struct ParagraphProperties {
    std::optional<std::string> style;
    std::optional<std::uint8_t> outline_level;
    std::optional<std::uint8_t> list_level;
    std::optional<std::string> num_id;
};

// The properties in a `w:pPr` that opens the paragraph, and where the
// content starts.
Result<std::pair<ParagraphProperties, std::size_t>> read_paragraph_properties(Tokens tokens, std::size_t start) {
    ParagraphProperties props;
    std::size_t i = skip_blanks(tokens, start);
    const XmlOpen* first = i < tokens.size() ? as_open(tokens[i]) : nullptr;
    if (first == nullptr || first->name != "w:pPr" || first->self_closing) return std::pair{props, start};
    bool in_numbering = false;
    for (++i; i < tokens.size(); ++i) {
        if (is_close_named(tokens[i], "w:pPr")) return std::pair{props, i + 1};
        if (is_close_named(tokens[i], "w:numPr")) in_numbering = false;
        const XmlOpen* open = as_open(tokens[i]);
        if (open == nullptr) continue;
        if (open->name == "w:rPr" && !open->self_closing) {
            auto past = skip_docx_element(tokens, i + 1, "w:rPr");
            if (!past) return std::unexpected(std::move(past.error()));
            i = *past - 1;
        } else if (open->name == "w:pStyle") {
            if (auto value = docx_attr(*open, "w:val")) props.style = std::string(*value);
        } else if (open->name == "w:outlineLvl") {
            props.outline_level = parse_small_number(docx_attr(*open, "w:val").value_or(""));
        } else if (open->name == "w:numPr") {
            in_numbering = !open->self_closing;
        } else if (in_numbering && open->name == "w:ilvl") {
            props.list_level = parse_small_number(docx_attr(*open, "w:val").value_or("")).value_or(0);
        } else if (in_numbering && open->name == "w:numId") {
            if (auto value = docx_attr(*open, "w:val")) props.num_id = std::string(*value);
        }
    }
    return std::unexpected(docx_unterminated("w:pPr"));
}

ParagraphKind kind_of_style(std::string_view id) {
    if (id == "Title") return ParagraphKind::Title;
    if (id == "Subtitle") return ParagraphKind::Subtitle;
    if (id == "Author") return ParagraphKind::Author;
    if (id == "Abstract") return ParagraphKind::Abstract;
    if (id == "SourceCode") return ParagraphKind::CodeBlock;
    if (id == "Caption" || id == "ImageCaption" || id == "TableCaption") return ParagraphKind::Caption;
    return ParagraphKind::BlockQuotation;
}

bool is_ordered_format(const DocxNumberingMaps& numbering, const std::string& num_id, std::uint8_t level) {
    auto abstract = numbering.abstract_of.find(num_id);
    if (abstract == numbering.abstract_of.end()) return false;
    auto levels = numbering.formats.find(abstract->second);
    if (levels == numbering.formats.end()) return false;
    auto format = levels->second.find(level);
    return format != levels->second.end() && format->second != "bullet" && format->second != "none";
}

void classify(const DocxContext& context, const ParagraphProperties& props, DocxParagraph& paragraph) {
    if (props.num_id && !props.num_id->empty() && *props.num_id != "0") {
        paragraph.level = props.list_level.value_or(0);
        paragraph.kind = is_ordered_format(context.numbering, *props.num_id, paragraph.level)
                             ? ParagraphKind::OrderedItem
                             : ParagraphKind::UnorderedItem;
        return;
    }
    if (props.outline_level) {
        paragraph.kind = ParagraphKind::Heading;
        paragraph.level = *props.outline_level;
        return;
    }
    if (!props.style) return;
    const std::vector<std::string_view> chain = style_chain(context.styles, *props.style);
    for (std::string_view id : chain) {
        auto level = context.styles.outline_levels.find(id);
        if (level != context.styles.outline_levels.end()) {
            paragraph.kind = ParagraphKind::Heading;
            paragraph.level = level->second;
            return;
        }
    }
    if (auto known = first_builtin_style(chain)) paragraph.kind = kind_of_style(*known);
}

Result<std::size_t> read_paragraph(DocxContext& context, Tokens tokens, std::size_t start, DocxParagraph& paragraph) {
    auto props = read_paragraph_properties(tokens, start);
    if (!props) return std::unexpected(std::move(props.error()));
    auto next = read_docx_inline(context, tokens, props->second, "w:p", paragraph.inline_nodes, paragraph.hoisted);
    if (!next) return next;
    take_open_field_results(context, paragraph.inline_nodes);
    trim_endo_nodes(paragraph.inline_nodes);
    classify(context, props->first, paragraph);
    return next;
}

}  // namespace

Result<BlocksRead> read_docx_blocks(DocxContext& context, Tokens tokens, std::size_t start, std::string_view end_name) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Docx));
    BlocksRead out;
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], end_name)) {
            out.next = i + 1;
            return out;
        }
        const XmlOpen* open = as_open(tokens[i]);
        ++i;
        if (open == nullptr) continue;
        // An empty element holds no block, and must not run on into the
        // content after it.
        if ((open->name == "w:p" || open->name == "w:tbl") && open->self_closing) continue;
        if (open->name == "w:tbl") {
            auto table = read_docx_table(context, tokens, i);
            if (!table) return std::unexpected(std::move(table.error()));
            out.blocks.emplace_back(std::move(table->first));
            i = table->second;
        } else if (open->name == "w:p") {
            DocxParagraph paragraph;
            auto next = read_paragraph(context, tokens, i, paragraph);
            if (!next) return std::unexpected(std::move(next.error()));
            out.blocks.emplace_back(std::move(paragraph));
            i = *next;
        } else if (open->name == "w:bookmarkStart" && open->self_closing) {
            auto name = docx_attr(*open, "w:name");
            if (!name || *name == "_GoBack") continue;
            if (auto onym = bookmark_onym(*name)) {
                DocxParagraph paragraph;
                paragraph.inline_nodes.push_back(EndoNode{endo::Anchor{std::move(*onym)}});
                out.blocks.emplace_back(std::move(paragraph));
            }
        } else if (open->name == "mc:AlternateContent" && !open->self_closing) {
            auto alternative = read_alternative(tokens, i);
            if (!alternative) return std::unexpected(std::move(alternative.error()));
            if (const auto& taken = alternative->taken) {
                auto inner = read_docx_blocks(context, tokens, taken->first, taken->second);
                if (!inner) return std::unexpected(std::move(inner.error()));
                for (DocxBlock& block : inner->blocks) out.blocks.push_back(std::move(block));
            }
            i = alternative->next;
        } else if (!open->self_closing && tei::one_of(open->name, kSkippedBlocks)) {
            auto past = skip_docx_element(tokens, i, open->name);
            if (!past) return std::unexpected(std::move(past.error()));
            i = *past;
        }
    }
    return std::unexpected(docx_unterminated(end_name));
}

}  // namespace tolvo::vemra::docx
