// The driver: tokens, the head filter, the conversion of what is left, and
// the small helpers the converters share.
#include <charconv>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/html/convert.h"
#include "libs/vemra/import/html/html.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra {
namespace html {
namespace {

const std::string* tag_name(const XmlToken& token) {
    if (const auto* open = std::get_if<XmlOpen>(&token)) return &open->name;
    if (const auto* close = std::get_if<XmlClose>(&token)) return &close->name;
    return nullptr;
}

// The document's head, its content included, and the html and body tags
// go; everything else stays in order.
void drop_head(std::vector<XmlToken>& tokens) {
    std::size_t kept = 0;
    bool in_head = false;
    for (XmlToken& token : tokens) {
        const std::string* name = tag_name(token);
        if (name && *name == "head") {
            in_head = std::holds_alternative<XmlOpen>(token);
        } else if (!(name && (*name == "html" || *name == "body")) && !in_head) {
            if (&tokens[kept] != &token) tokens[kept] = std::move(token);
            ++kept;
        }
    }
    tokens.resize(kept);
}

}  // namespace

std::optional<std::uint64_t> html_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Genoses class_words(const XmlOpen& open) {
    Genoses words;
    if (auto value = xml_attr(open.attrs, "class")) {
        for (std::string_view word : white_space_words(*value)) words.emplace_back(word);
    }
    return words;
}

std::optional<std::string> nonempty_attr(const XmlOpen& open, std::string_view name) {
    auto value = xml_attr(open.attrs, name);
    if (!value || value->empty()) return std::nullopt;
    return std::string(*value);
}

VemraError unclosed_error(std::string_view name) { return html_import_error("unclosed `<" + std::string(name) + ">`"); }

VemraError unexpected_close_error(std::string_view name) {
    return html_import_error("unexpected `</" + std::string(name) + ">`");
}

}  // namespace html

std::expected<VemraDocument, VemraError> import_html(std::string_view text) {
    auto tokens = tokenize_html(text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    html::drop_head(*tokens);
    auto body = html::html_blocks(*tokens, 0, std::nullopt);
    if (!body) return std::unexpected(std::move(body.error()));
    return VemraDocument{"ve-html", std::move(body->nodes), std::nullopt};
}

}  // namespace tolvo::vemra
