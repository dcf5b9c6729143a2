// Markup compatibility: one alternative of an mc:AlternateContent, as Word
// and LibreOffice write a text box both as a drawing shape and as VML.
#include "core/ooxml/wordml.h"
#include "libs/vemra/import/docx/context.h"

namespace tolvo::vemra::docx {

Result<Alternative> read_alternative(Tokens tokens, std::size_t start) {
    Alternative out;
    ooxml::AlternateContent alternatives;
    for (std::size_t i = start; i < tokens.size();) {
        if (is_close_named(tokens[i], "mc:AlternateContent")) {
            out.next = i + 1;
            return out;
        }
        const XmlOpen* open = as_open(tokens[i]);
        ++i;
        if (open == nullptr || open->self_closing) continue;
        const std::string_view name = open->name;
        if ((name == "mc:Choice" || name == "mc:Fallback") && alternatives.takes(name, docx_attr(*open, "Requires")))
            out.taken = std::pair{i, name};
        auto past = skip_docx_element(tokens, i, name);
        if (!past) return std::unexpected(std::move(past.error()));
        i = *past;
    }
    return std::unexpected(docx_unterminated("mc:AlternateContent"));
}

}  // namespace tolvo::vemra::docx
