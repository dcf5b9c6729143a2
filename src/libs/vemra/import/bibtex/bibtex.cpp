// One pass over the code points of the text; the first failure ends it.
#include "libs/vemra/import/bibtex/bibtex.h"

#include <optional>
#include <vector>

#include "core/text/white_space.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/nodes/nodes.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_name_char(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == U'-' || c == U'_'; }
// Entry types as BibTeX reads them: exporters write types such as "legal_case".
bool is_type_char(char32_t c) { return is_name_char(c) || c == U':'; }

// The month macros BibTeX predefines; every other bare word stays refused.
std::optional<std::string> month_macro(std::string_view word) {
    static constexpr std::string_view months[][2] = {
        {"jan", "January"}, {"feb", "February"}, {"mar", "March"},     {"apr", "April"},
        {"may", "May"},     {"jun", "June"},     {"jul", "July"},      {"aug", "August"},
        {"sep", "September"}, {"oct", "October"}, {"nov", "November"}, {"dec", "December"}};
    for (const auto& month : months) {
        if (month[0] == word) return std::string(month[1]);
    }
    return std::nullopt;
}

std::string ascii_lower(std::u32string_view chars) {
    std::string out;
    for (char32_t c : chars) out += static_cast<char>(c >= U'A' && c <= U'Z' ? c + 32 : c);
    return out;
}

VemraError failure(std::string detail) { return import_error(Importer::Bibtex, std::move(detail)); }

class BibtexReader {
public:
    explicit BibtexReader(std::u32string_view chars) : chars_(chars) {}

    std::expected<std::vector<ParaNode>, VemraError> entries() {
        std::vector<ParaNode> body;
        for (skip_white_space(); pos_ < chars_.size(); skip_white_space()) {
            // A comment line between entries, as reference managers write them.
            if (chars_[pos_] == U'%') {
                while (pos_ < chars_.size() && chars_[pos_] != U'\n') ++pos_;
                continue;
            }
            // Any other text between entries is a comment to BibTeX: thesis
            // templates put section numbers and notes there.
            if (chars_[pos_] != U'@') {
                while (pos_ < chars_.size() && chars_[pos_] != U'@') ++pos_;
                continue;
            }
            ++pos_;
            auto entry = this->entry();
            if (!entry) return std::unexpected(std::move(entry.error()));
            if (*entry) body.push_back(std::move(**entry));
        }
        return body;
    }

private:
    // The entry after its "@"; none for a comment entry.
    std::expected<std::optional<ParaNode>, VemraError> entry() {
        std::string type = ascii_lower(take_while(is_type_char));
        if (type == "comment") {
            auto skipped = skip_comment();
            if (!skipped) return std::unexpected(std::move(skipped.error()));
            return std::nullopt;
        }
        // A preamble is TeX for the bibliography's typesetting, no entry.
        if (type == "preamble") {
            auto skipped = skip_preamble();
            if (!skipped) return std::unexpected(std::move(skipped.error()));
            return std::nullopt;
        }
        if (type == "string") return std::unexpected(failure("@" + type + " is not supported"));
        if (type.empty()) return std::unexpected(failure("entry without a type"));
        skip_white_space();
        if (pos_ >= chars_.size() || chars_[pos_] != U'{') {
            return std::unexpected(failure("expected `{` after @" + type));
        }
        std::size_t key_start = ++pos_;
        while (pos_ < chars_.size() && chars_[pos_] != U',' && chars_[pos_] != U'}') ++pos_;
        std::string key(trim_white_space(utf8_text(chars_.substr(key_start, pos_ - key_start))));
        if (key.empty()) return std::unexpected(failure("@" + type + " entry without a citation key"));
        std::string unterminated = "unterminated @" + type + "{" + key + "}";
        std::vector<ParaNode> fields;
        while (true) {
            if (pos_ >= chars_.size()) return std::unexpected(failure(unterminated));
            char32_t c = chars_[pos_];
            if (c == U'}') break;
            if (is_white_space(c) || c == U',') {
                ++pos_;
                continue;
            }
            std::string name = ascii_lower(take_while(is_name_char));
            if (name.empty()) return std::unexpected(failure("malformed field in @" + type + "{" + key + "}"));
            auto value = field_value(name);
            if (!value) return std::unexpected(std::move(value.error()));
            fields.push_back(refmira_field_block(std::move(name), std::move(*value)));
        }
        ++pos_;
        para::SimBlock block;
        block.sim = "&";
        block.edit_lemma().push_back(EndoNode{endo::Text{std::move(key)}});
        block.grammata = std::move(fields);
        block.edit_genoses().push_back(std::move(type));
        return ParaNode{std::move(block)};
    }

    // "@comment{...}" to its matching brace, or any other comment to the next "@".
    std::expected<void, VemraError> skip_comment() {
        skip_white_space();
        if (pos_ >= chars_.size() || chars_[pos_] != U'{') {
            while (pos_ < chars_.size() && chars_[pos_] != U'@') ++pos_;
            return {};
        }
        auto close = matching_brace(pos_ + 1);
        if (!close) return std::unexpected(failure("unterminated @comment"));
        pos_ = *close + 1;
        return {};
    }

    // "@preamble{...}" or "@preamble(...)": past its closing delimiter, which
    // a braced or quoted stretch inside does not give.
    std::expected<void, VemraError> skip_preamble() {
        skip_white_space();
        if (pos_ >= chars_.size() || (chars_[pos_] != U'{' && chars_[pos_] != U'(')) {
            return std::unexpected(failure("expected `{` after @preamble"));
        }
        const char32_t close = chars_[pos_] == U'{' ? U'}' : U')';
        std::size_t depth = 0;
        bool quoted = false;
        for (std::size_t i = pos_ + 1; i < chars_.size(); ++i) {
            const char32_t c = chars_[i];
            if (c == U'{') {
                ++depth;
            } else if (c == U'}' && depth > 0) {
                --depth;
            } else if (c == U'"' && depth == 0) {
                quoted = !quoted;
            } else if (c == close && depth == 0 && !quoted) {
                pos_ = i + 1;
                return {};
            }
        }
        return std::unexpected(failure("unterminated @preamble"));
    }

    // "=" and the value after a field name.
    std::expected<std::string, VemraError> field_value(const std::string& name) {
        skip_white_space();
        if (pos_ >= chars_.size() || chars_[pos_] != U'=') {
            return std::unexpected(failure("field `" + name + "` without `=`"));
        }
        ++pos_;
        skip_white_space();
        // At the end of the text, a character that starts no value form.
        char32_t first = pos_ < chars_.size() ? chars_[pos_] : U'=';
        if (first == U'"') {
            auto close = closing_quote(pos_ + 1);
            if (!close) return std::unexpected(failure("unterminated quoted value of `" + name + "`"));
            return between(*close);
        }
        if (first == U'{') {
            auto close = matching_brace(pos_ + 1);
            if (!close) return std::unexpected(failure("unterminated braced value of `" + name + "`"));
            return between(*close);
        }
        if (is_ascii_digit(first)) return utf8_text(take_while(is_ascii_digit));
        std::size_t word_start = pos_;
        if (auto month = month_macro(ascii_lower(take_while(is_name_char)))) return *month;
        pos_ = word_start;
        return std::unexpected(
            failure("unsupported value form for `" + name + "` (macros/concatenation are out of subset)"));
    }

    // The delimited value from after the opener at pos_ to `close`, moving past it.
    std::string between(std::size_t close) {
        std::string value = trim_collapse_white_space(chars_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        return value;
    }

    // The "}" that closes a "{" just before `from`.
    std::optional<std::size_t> matching_brace(std::size_t from) const {
        std::size_t depth = 1;
        for (std::size_t i = from; i < chars_.size(); ++i) {
            if (chars_[i] == U'{') ++depth;
            if (chars_[i] == U'}' && --depth == 0) return i;
        }
        return std::nullopt;
    }

    // The next double quote at brace depth zero; a "}" never takes the depth below zero.
    std::optional<std::size_t> closing_quote(std::size_t from) const {
        std::size_t depth = 0;
        for (std::size_t i = from; i < chars_.size(); ++i) {
            if (chars_[i] == U'"' && depth == 0) return i;
            if (chars_[i] == U'{') ++depth;
            if (chars_[i] == U'}' && depth > 0) --depth;
        }
        return std::nullopt;
    }

    template <class Test>
    std::u32string_view take_while(Test test) {
        std::size_t start = pos_;
        while (pos_ < chars_.size() && test(chars_[pos_])) ++pos_;
        return chars_.substr(start, pos_ - start);
    }

    void skip_white_space() { take_while(is_white_space); }

    std::u32string_view chars_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string trim_collapse_white_space(std::u32string_view chars) {
    std::u32string out;
    bool gap = false;
    for (char32_t c : chars) {
        if (is_white_space(c)) {
            gap = !out.empty();
            continue;
        }
        if (gap) out += U' ';
        gap = false;
        out += c;
    }
    return utf8_text(out);
}

std::expected<VemraDocument, VemraError> import_bibtex(std::string_view text) {
    std::u32string chars = code_points(text);
    auto body = BibtexReader(chars).entries();
    if (!body) return std::unexpected(std::move(body.error()));
    return VemraDocument{"refmira", std::move(*body), std::nullopt};
}

}  // namespace tolvo::vemra
