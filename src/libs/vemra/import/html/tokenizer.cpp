// One pass over the text: comments, declarations and CDATA sections are
// recognised by their openers, everything else after a "<" is a tag that
// ends at the first ">" outside quotes.
#include <string>

#include "core/text/white_space.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/html/html.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra {
namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string amp_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    return out;
}

// The index of the ">" that ends the tag opened at `open`, quotes honoured.
std::size_t tag_end(std::string_view text, std::size_t open) {
    char quote = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

std::expected<XmlToken, VemraError> tag_token(std::string_view inner) {
    if (inner.starts_with('/')) return XmlToken{XmlClose{ascii_lower(trim_white_space(inner.substr(1)))}};
    XmlOpen open;
    if (inner.ends_with('/')) {
        open.self_closing = true;
        inner.remove_suffix(1);
    }
    inner = trim_white_space(inner);
    std::size_t split = 0;
    std::size_t white = 0;
    while (split < inner.size() && (white = white_space_prefix(inner.substr(split))) == 0) ++split;
    open.name = ascii_lower(inner.substr(0, split));
    if (open.name.empty()) return std::unexpected(html_import_error("empty tag"));
    if (split < inner.size()) {
        auto attrs = parse_xml_attributes(inner.substr(split + white));
        if (!attrs) return std::unexpected(std::move(attrs.error()));
        open.attrs = std::move(*attrs);
    }
    return XmlToken{std::move(open)};
}

}  // namespace

std::expected<std::vector<XmlToken>, VemraError> tokenize_html(std::string_view text) {
    std::vector<XmlToken> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lt = text.find('<', at);
        if (lt == std::string_view::npos) {
            tokens.push_back(XmlText{std::string(text.substr(at))});
            break;
        }
        if (lt > at) tokens.push_back(XmlText{std::string(text.substr(at, lt - at))});
        const std::string_view rest = text.substr(lt);
        if (rest.starts_with("<!--")) {
            const std::size_t end = text.find("-->", lt);
            if (end == std::string_view::npos) return std::unexpected(html_import_error("unterminated comment"));
            at = end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = text.find("]]>", lt + 9);
            if (end == std::string_view::npos) return std::unexpected(html_import_error("unterminated CDATA section"));
            tokens.push_back(XmlText{amp_escaped(text.substr(lt + 9, end - lt - 9))});
            at = end + 3;
        } else if (rest.starts_with("<!")) {
            const std::size_t end = text.find('>', lt);
            if (end == std::string_view::npos) return std::unexpected(html_import_error("unterminated declaration"));
            at = end + 1;
        } else {
            const std::size_t end = tag_end(text, lt);
            if (end == std::string_view::npos) return std::unexpected(html_import_error("unterminated tag"));
            auto token = tag_token(text.substr(lt + 1, end - lt - 1));
            if (!token) return std::unexpected(std::move(token.error()));
            tokens.push_back(std::move(*token));
            at = end + 1;
        }
    }
    return tokens;
}

}  // namespace tolvo::vemra
