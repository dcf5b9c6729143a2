// Which definition a call names: the identifier that ends its callee, and
// the identifier before it as the receiver that narrows the candidates.
#include "code/model/code_model.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

bool identifier_char(char32_t c) { return c == '_' || c == '$' || is_alphabetic(c) || is_numeric(c); }

std::string_view drop_trailing(std::string_view text, std::string_view chars) {
    while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    return text;
}

// The byte where the trailing run of identifier characters starts.
std::size_t identifier_run_start(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0) {
        std::size_t lead = start - 1;
        while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        std::size_t at = lead;
        if (!identifier_char(next_code_point(text, at))) break;
        start = lead;
    }
    return start;
}

std::optional<std::string_view> trailing_identifier(std::string_view text) {
    const std::size_t start = identifier_run_start(text);
    if (start == text.size()) return std::nullopt;
    return text.substr(start);
}

}  // namespace

std::optional<std::string_view> callee_key(std::string_view callee) {
    return trailing_identifier(drop_trailing(callee, "?!"));
}

std::optional<std::string_view> callee_receiver(std::string_view callee) {
    const std::string_view stripped = drop_trailing(callee, "?!");
    const std::optional<std::string_view> key = trailing_identifier(stripped);
    if (!key) return std::nullopt;
    std::string_view prefix = stripped.substr(0, stripped.size() - key->size());
    const std::size_t before = prefix.size();
    while (prefix.ends_with("::")) prefix.remove_suffix(2);
    prefix = drop_trailing(prefix, ".");
    if (prefix.size() == before) return std::nullopt;
    const std::optional<std::string_view> receiver = trailing_identifier(drop_trailing(prefix, "?!"));
    if (!receiver || *receiver == "self" || *receiver == "this" || *receiver == "Self" || *receiver == "super" ||
        *receiver == "crate")
        return std::nullopt;
    return receiver;
}

}  // namespace tolvo
