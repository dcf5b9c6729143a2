#include "libs/vemra/import/xml/tokenizer.h"

#include <string>
#include <utility>

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "core/text/xml_doctype.h"
#include "core/text/xml_entities.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/xml/entities.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCdataOpen = "<![CDATA[";

// The length of the name at the start of the text: up to the first
// white-space character, or the first "=" when `at_equals`.
std::size_t name_length(std::string_view text, bool at_equals) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == ' ' || (byte >= '\t' && byte <= '\r') || (at_equals && byte == '=')) return i;
            ++i;
        } else {
            if (white_space_prefix(text.substr(i)) > 0) return i;
            next_code_point(text, i);
        }
    }
    return i;
}

// The offset of the ">" that ends the tag opened at text[0]; quoted
// stretches (closed only by their own quote) hide a ">".
std::size_t tag_end(std::string_view text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '>') return i;
        if (c == '"' || c == '\'') {
            i = text.find(c, i + 1);
            if (i == std::string_view::npos) return i;
        }
    }
    return std::string_view::npos;
}

std::string cdata_text(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    for (char c : content) {
        if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    return out;
}

// The token of the text between "<" and ">".
std::expected<XmlToken, VemraError> read_tag(std::string_view inner) {
    if (inner.starts_with('/')) return XmlClose{std::string(trim_white_space(inner.substr(1)))};
    bool self_closing = inner.ends_with('/');
    if (self_closing) inner.remove_suffix(1);
    inner = trim_white_space(inner);
    std::size_t name_end = name_length(inner, false);
    if (name_end == 0) return std::unexpected(tei_import_error("empty tag"));
    XmlOpen open{std::string(inner.substr(0, name_end)), {}, self_closing};
    if (name_end < inner.size()) {
        std::string_view rest = inner.substr(name_end);
        rest.remove_prefix(white_space_prefix(rest));
        auto attrs = parse_xml_attributes(rest);
        if (!attrs) return std::unexpected(std::move(attrs.error()));
        open.attrs = std::move(*attrs);
    }
    return open;
}

// How many bytes of the markup at text[0] ("<") are dropped, or the error: a
// comment up to its "-->", a processing instruction up to its "?>", a DOCTYPE
// by its grammar (its internal subset's comments, instructions and quoted
// literals may hold "]>"), any other declaration up to its ">".
std::expected<std::size_t, VemraError> skipped_markup(std::string_view text) {
    if (text.starts_with(kCommentOpen)) {
        std::size_t end = text.find("-->");
        if (end == std::string_view::npos) return std::unexpected(tei_import_error("unterminated comment"));
        return end + 3;
    }
    if (text.starts_with("<?")) {
        std::size_t end = text.find("?>", 2);
        if (end == std::string_view::npos) return std::unexpected(tei_import_error("unterminated declaration"));
        return end + 2;
    }
    if (text.starts_with("<!DOCTYPE")) {
        if (std::optional<std::size_t> length = xml_doctype_length(text)) return *length;
        return std::unexpected(tei_import_error("unterminated declaration"));
    }
    std::size_t gt = text.find('>');
    if (gt == std::string_view::npos) return std::unexpected(tei_import_error("unterminated declaration"));
    return gt + 1;
}

std::expected<std::vector<XmlToken>, VemraError> tokens_of(std::string_view text) {
    std::vector<XmlToken> tokens;
    // Each "<" gives a tag and at most one text before it; reserving for the
    // usual mix saves the copies and fresh pages of growing a long list.
    std::size_t tags = 0;
    for (std::size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) ++tags;
    tokens.reserve(tags + tags / 2 + 1);
    std::size_t at = 0;
    while (at < text.size()) {
        if (std::optional<VemraError> stopped = interrupted_at_tick()) return std::unexpected(std::move(*stopped));
        std::size_t lt = text.find('<', at);
        if (lt == std::string_view::npos) {
            tokens.emplace_back(XmlText{std::string(text.substr(at))});
            break;
        }
        if (lt > at) tokens.emplace_back(XmlText{std::string(text.substr(at, lt - at))});
        std::string_view rest = text.substr(lt);
        if (rest.starts_with(kCdataOpen)) {
            std::size_t end = rest.find("]]>", kCdataOpen.size());
            if (end == std::string_view::npos) return std::unexpected(tei_import_error("unterminated CDATA section"));
            tokens.emplace_back(XmlText{cdata_text(rest.substr(kCdataOpen.size(), end - kCdataOpen.size()))});
            at = lt + end + 3;
        } else if (rest.starts_with(kCommentOpen) || rest.starts_with("<?") || rest.starts_with("<!")) {
            auto skipped = skipped_markup(rest);
            if (!skipped) return std::unexpected(std::move(skipped.error()));
            at = lt + *skipped;
        } else {
            std::size_t end = tag_end(rest);
            if (end == std::string_view::npos) return std::unexpected(tei_import_error("unterminated tag"));
            auto token = read_tag(rest.substr(1, end - 1));
            if (!token) return std::unexpected(std::move(token.error()));
            tokens.push_back(std::move(*token));
            at = lt + end + 1;
        }
    }
    return tokens;
}

}  // namespace

// The entities the DOCTYPE declares are read as the XML reader reads them.
std::expected<std::vector<XmlToken>, VemraError> tokenize_xml(std::string_view text) {
    auto expansion = expand_xml_entities(text);
    if (!expansion) return std::unexpected(tei_import_error(std::move(expansion.error().message)));
    return tokens_of(*expansion ? std::string_view((*expansion)->text) : text);
}

std::expected<std::vector<XmlAttribute>, VemraError> parse_xml_attributes(std::string_view text) {
    std::vector<XmlAttribute> attrs;
    text = trim_white_space(text);
    while (!text.empty()) {
        std::size_t name_end = name_length(text, true);
        std::string name = ascii_lower(text.substr(0, name_end));
        text = trim_leading_white_space(text.substr(name_end));
        std::string value;
        if (text.starts_with('=')) {
            text = trim_leading_white_space(text.substr(1));
            if (text.empty() || (text.front() != '"' && text.front() != '\'')) {
                return std::unexpected(html_import_error("unquoted attribute value after `" + name + "`"));
            }
            std::size_t close = text.find(text.front(), 1);
            if (close == std::string_view::npos) {
                return std::unexpected(html_import_error("unterminated attribute `" + name + "`"));
            }
            value = decode_xml_entities(text.substr(1, close - 1));
            text = trim_leading_white_space(text.substr(close + 1));
        }
        if (!name.empty()) attrs.push_back(XmlAttribute{std::move(name), std::move(value)});
    }
    return attrs;
}

void close_empty_elements(std::vector<XmlToken>& tokens) {
    std::size_t empty = 0;
    for (const XmlToken& token : tokens)
        if (const auto* open = std::get_if<XmlOpen>(&token); open && open->self_closing) ++empty;
    if (empty == 0) return;
    std::vector<XmlToken> out;
    out.reserve(tokens.size() + empty);
    for (XmlToken& token : tokens) {
        const auto* open = std::get_if<XmlOpen>(&token);
        std::optional<std::string> name;
        if (open && open->self_closing) name = open->name;
        out.push_back(std::move(token));
        if (name) out.push_back(XmlClose{std::move(*name)});
    }
    tokens = std::move(out);
}

std::expected<std::size_t, VemraError> find_matching_close(std::span<const XmlToken> tokens,
                                                           std::size_t start, std::string_view name) {
    std::size_t depth = 1;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        if (const auto* open = std::get_if<XmlOpen>(&tokens[i])) {
            if (!open->self_closing && open->name == name) ++depth;
        } else if (const auto* close = std::get_if<XmlClose>(&tokens[i])) {
            if (close->name == name && --depth == 0) return i + 1;
        }
    }
    return std::unexpected(tei_import_error("unterminated <" + std::string(name) + ">"));
}

}  // namespace tolvo::vemra
