// Attribute lookup, element skipping, element text and small numbers.
#include <cctype>
#include <utility>

#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/xml/entities.h"

namespace tolvo::vemra::docx {

VemraError docx_import_error(std::string message) { return import_error(Importer::Docx, std::move(message)); }

VemraError docx_unterminated(std::string_view name) {
    return docx_import_error("unterminated <" + std::string(name) + ">");
}

std::optional<std::string_view> docx_attr(const XmlOpen& open, std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return xml_attr(open.attrs, lower);
}

Result<std::size_t> skip_docx_element(Tokens tokens, std::size_t start, std::string_view name) {
    std::size_t depth = 1;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        if (const XmlOpen* open = as_open(tokens[i])) {
            if (open->name == name && !open->self_closing) ++depth;
        } else if (is_close_named(tokens[i], name) && --depth == 0) {
            return i + 1;
        }
    }
    return std::unexpected(docx_unterminated(name));
}

std::pair<std::string, std::size_t> element_text(Tokens tokens, std::size_t start, std::string_view name) {
    std::string out;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        if (const auto* text = std::get_if<XmlText>(&tokens[i])) {
            out += decode_xml_entities(text->text);
        } else if (is_close_named(tokens[i], name)) {
            return {std::move(out), i + 1};
        }
    }
    return {std::move(out), tokens.size()};
}

std::optional<std::uint8_t> parse_small_number(std::string_view text) {
    const std::optional<std::uint64_t> value = tei::parse_unsigned(text);
    if (!value || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

}  // namespace tolvo::vemra::docx
