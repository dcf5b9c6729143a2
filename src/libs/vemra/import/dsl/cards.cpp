// Bytes to text, and text to header values and cards.
#include "libs/vemra/import/dsl/cards.h"

#include <algorithm>

#include "core/encoding/encoding.h"
#include "core/text/white_space.h"
#include "libs/vemra/import/dsl/markup.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::dsl {
namespace {

constexpr std::size_t kCodePageLines = 8;
constexpr std::string_view kCodePageKey = "#SOURCE_CODE_PAGE";

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// The first "#SOURCE_CODE_PAGE" line among the first lines decides.
bool declares_cyrillic(std::string_view latin1) {
    std::size_t start = 0;
    for (std::size_t line = 0; line < kCodePageLines && start <= latin1.size(); ++line) {
        const std::size_t end = std::min(latin1.find('\n', start), latin1.size());
        const std::string_view trimmed = trim_white_space(latin1.substr(start, end - start));
        if (trimmed.starts_with(kCodePageKey)) {
            return ascii_iequals(unquoted_value(trimmed.substr(kCodePageKey.size())), "cyrillic");
        }
        start = end + 1;
    }
    return false;
}

std::string with_line_feeds(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

// Lingvo writes UTF-16 without a byte-order mark too. Text in the other
// encodings holds no NUL, while in UTF-16 the high byte of every ASCII
// character is one: the side the NULs stand on gives the byte order.
constexpr std::size_t kUtf16Probe = 1024;

std::optional<bool> unmarked_utf16_little_endian(std::string_view bytes) {
    const std::string_view probe = bytes.substr(0, kUtf16Probe);
    std::size_t even = 0;
    std::size_t odd = 0;
    for (std::size_t i = 0; i < probe.size(); ++i) {
        if (probe[i] == '\0') ++(i % 2 == 0 ? even : odd);
    }
    // At least every fourth character ASCII: a stray NUL is not a byte order.
    if (std::max(even, odd) * 8 < probe.size()) return std::nullopt;
    return odd >= even;
}

std::string decoded(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        return decode_utf16_lossy(bytes.substr(2), bytes[0] == '\xFF');
    }
    if (std::optional<bool> little = unmarked_utf16_little_endian(bytes)) return decode_utf16_lossy(bytes, *little);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::ByteOrderMark).text;
    }
    if (is_utf8(bytes)) return std::string(bytes);
    std::string latin1 = latin1_to_string(bytes);
    return declares_cyrillic(latin1) ? cp1251_to_string(bytes) : latin1;
}

// "{{" opens a comment and comments nest; the text inside goes, line feeds
// included.
std::string without_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "{{") {
            ++depth;
            ++i;
        } else if (depth > 0 && text.substr(i, 2) == "}}") {
            --depth;
            ++i;
        } else if (depth == 0) {
            out += text[i];
        }
    }
    return out;
}

void header_line(std::string_view raw, DslDictionary& dictionary) {
    const std::string_view rest = raw.substr(1);
    std::size_t split = 0;
    while (split < rest.size() && white_space_prefix(rest.substr(split)) == 0) ++split;
    const std::string_view key = trim_white_space(rest.substr(0, split));
    std::string value;
    if (split < rest.size()) value = unquoted_value(rest.substr(split + white_space_prefix(rest.substr(split))));
    if (key == "NAME") dictionary.name = std::move(value);
    else if (key == "INDEX_LANGUAGE") dictionary.index_language = std::move(value);
    else if (key == "CONTENTS_LANGUAGE") dictionary.contents_language = std::move(value);
    else if (key == "INCLUDE") dictionary.include = std::move(value);
}

}  // namespace

std::expected<std::string, VemraError> decode_dsl_text(std::string_view bytes) {
    if (bytes.starts_with("\x1F\x8B")) {
        return std::unexpected(import_error(Importer::Dsl, "a .dsl.dz needs the `bundle` feature (gzip)"));
    }
    return with_line_feeds(decoded(bytes));
}

DslDictionary parse_dsl_cards(std::string_view text) {
    const std::string clean = without_comments(text);
    DslDictionary dictionary;
    std::optional<DslCard> card;
    auto finish = [&] {
        if (card) dictionary.cards.push_back(std::move(*card));
        card.reset();
    };
    std::size_t start = 0;
    while (start < clean.size()) {
        const std::size_t end = std::min(clean.find('\n', start), clean.size());
        const std::string_view raw = trim_trailing_white_space(std::string_view(clean).substr(start, end - start));
        start = end + 1;
        const std::string_view body_line = trim_leading_white_space(raw);
        const bool indented = raw.starts_with('\t') || raw.starts_with(' ');
        if (body_line.empty()) {
            finish();
        } else if (!card && dictionary.cards.empty() && raw.starts_with('#')) {
            header_line(raw, dictionary);
        } else if (!card) {
            card.emplace();
            (indented ? card->body : card->headwords).emplace_back(indented ? body_line : raw);
        } else if (indented) {
            card->body.emplace_back(body_line);
        } else if (!card->body.empty()) {
            finish();
            card.emplace();
            card->headwords.emplace_back(raw);
        } else {
            card->headwords.emplace_back(raw);
        }
    }
    finish();
    return dictionary;
}

}  // namespace tolvo::vemra::dsl
