// Complex fields: begin, instruction, separator and end characters met in
// runs, fields held inside others' results.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/docx/context.h"

namespace tolvo::vemra::docx {
namespace {

bool names_bibliography(std::string_view instruction) {
    instruction = trim_leading_white_space(instruction);
    for (std::string_view prefix : {"BIBLIOGRAPHY", "ADDIN ZOTERO_BIBL", "ADDIN Mendeley Bibliography",
                                    "ADDIN EN.REFLIST"}) {
        if (instruction.starts_with(prefix)) return true;
    }
    return false;
}

void end_field(DocxContext& context, std::vector<EndoNode>& nodes) {
    if (context.fields.empty()) return;
    FieldState field = std::move(context.fields.back());
    context.fields.pop_back();
    // A field inside another's result renders into that result; one inside
    // another's instruction shows nothing, the outer field's result showing
    // what Word displayed.
    if (!context.fields.empty() && !context.fields.back().in_result) return;
    convert_docx_field(context, field.instruction, std::move(field.result), shown_text_target(context, nodes));
}

}  // namespace

bool DocxContext::in_bibliography() const {
    for (const FieldState& field : fields) {
        if (field.bibliography) return true;
    }
    return false;
}

std::vector<EndoNode>& shown_text_target(DocxContext& context, std::vector<EndoNode>& nodes) {
    if (!context.fields.empty() && context.fields.back().in_result) return context.fields.back().result;
    return nodes;
}

Result<std::size_t> read_field_char(DocxContext& context, Tokens tokens, std::size_t start, const XmlOpen& open,
                                    std::vector<EndoNode>& nodes) {
    const std::string_view type = docx_attr(open, "w:fldCharType").value_or("");
    if (type == "begin") {
        context.fields.emplace_back();
    } else if (type == "separate" && !context.fields.empty()) {
        FieldState& field = context.fields.back();
        field.in_result = true;
        field.bibliography = names_bibliography(field.instruction);
    } else if (type == "end") {
        end_field(context, nodes);
    }
    if (open.self_closing) return start;
    return skip_docx_element(tokens, start, "w:fldChar");
}

void take_open_field_results(DocxContext& context, std::vector<EndoNode>& nodes) {
    for (FieldState& field : context.fields) {
        if (!field.in_result || field.bibliography) return;
        append_endo_nodes(nodes, std::exchange(field.result, {}));
    }
}

Result<std::size_t> read_instruction_text(DocxContext& context, Tokens tokens, std::size_t start,
                                          const XmlOpen& open) {
    if (open.self_closing) return start;
    auto [text, next] = element_text(tokens, start, "w:instrText");
    if (!context.fields.empty()) context.fields.back().instruction += text;
    return next;
}

}  // namespace tolvo::vemra::docx
