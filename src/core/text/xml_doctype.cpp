#include "core/text/xml_doctype.h"

namespace tolvo {

namespace {

constexpr std::string_view kKeyword = "<!DOCTYPE";

// Past the `close` that ends the construct whose opening ends before `from`.
std::size_t past(std::string_view text, std::size_t from, std::string_view close) {
    const std::size_t end = text.find(close, from);
    return end == std::string_view::npos ? end : end + close.size();
}

}  // namespace

std::optional<std::size_t> xml_doctype_length(std::string_view text) {
    std::size_t p = text.starts_with(kKeyword) ? kKeyword.size() : 0;
    bool in_subset = false;
    while (p < text.size()) {
        const char c = text[p];
        const std::string_view rest = text.substr(p);
        if (c == '"' || c == '\'') {
            p = past(text, p + 1, std::string_view(&c, 1));
        } else if (in_subset && rest.starts_with("<!--")) {
            p = past(text, p + 4, "-->");
        } else if (in_subset && rest.starts_with("<?")) {
            p = past(text, p + 2, "?>");
        } else if (c == '[' && !in_subset) {
            in_subset = true;
            ++p;
        } else if (c == ']' && in_subset) {
            // Only white space may stand between the subset and the declaration's end.
            std::size_t q = p + 1;
            while (q < text.size() && (text[q] == ' ' || text[q] == '\t' || text[q] == '\n' || text[q] == '\r')) ++q;
            if (q == text.size() || text[q] != '>') return std::nullopt;
            return q + 1;
        } else if (c == '>' && !in_subset) {
            return p + 1;
        } else {
            ++p;
        }
    }
    return std::nullopt;
}

}  // namespace tolvo
