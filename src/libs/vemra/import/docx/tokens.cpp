// Token tests, attribute lookup, element skipping and element text.
#include <cctype>
#include <utility>

#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/xml/entities.h"

namespace tolvo::vemra::docx {

const XmlOpen* as_open(const XmlToken& token) { return std::get_if<XmlOpen>(&token); }

bool is_close_named(const XmlToken& token, std::string_view name) {
    const auto* close = std::get_if<XmlClose>(&token);
    return close != nullptr && close->name == name;
}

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
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace tolvo::vemra::docx
