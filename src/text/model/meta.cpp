// Document metadata, the model's settings, and the shared text helpers of readers.
#include "core/text/ascii_case.h"
#include "core/translit/translit.h"
#include "text/model/derived.h"
#include "text/model/model.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool is_ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the text has no white space but single blanks between other
// characters. Only a few lead bytes can start a non-ASCII white space.
bool is_normalized(std::string_view text) {
    if (text.empty()) return true;
    if (text.front() == ' ' || text.back() == ' ') return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == ' ') {
            if (text[i + 1] == ' ') return false;
        } else if (byte < 0x80) {
            if (is_ascii_white_space(byte)) return false;
        } else if (byte == 0xC2 || byte == 0xE1 || byte == 0xE2 || byte == 0xE3) {
            std::size_t at = i;
            if (is_white_space(next_code_point(text, at))) return false;
            i = at;
            continue;
        }
        ++i;
    }
    return true;
}

}  // namespace

// ASCII runs are copied whole: prose is mostly ASCII, and this runs over
// every text a reader hands over.
std::string normalize_space(std::string_view text) {
    if (is_normalized(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    auto keep = [&](std::size_t start, std::size_t end) {
        if (pending_blank) out.push_back(' ');
        pending_blank = false;
        out.append(text.substr(start, end - start));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (is_ascii_white_space(byte)) {
                pending_blank = !out.empty();
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80 &&
                   !is_ascii_white_space(static_cast<unsigned char>(text[end])))
                ++end;
            keep(i, end);
            i = end;
            continue;
        }
        const std::size_t start = i;
        if (is_white_space(next_code_point(text, i))) pending_blank = !out.empty();
        else keep(start, i);
    }
    return out;
}

std::string slugify(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = next_code_point(text, i);
        const bool kept = c == '+' || c == '-' || c == '.' || c == '_' || is_ascii_alnum(c) ||
                          (c >= 0x80 && c != 0xFFFD && (is_alphabetic(c) || is_numeric(c)));
        if (kept) {
            out.append(text.substr(start, i - start));
        } else if (!out.empty() && out.back() != '-') {
            out.push_back('-');
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

void DocumentMeta::set(std::string_view key, std::string_view value) {
    std::string normal = normalize_space(value);
    if (key.empty() || normal.empty()) return;
    for (auto& [name, values] : entries) {
        if (name == key) {
            values.push_back(std::move(normal));
            return;
        }
    }
    entries.emplace_back(std::string(key), std::vector<std::string>{std::move(normal)});
}

void DocumentMeta::add_keyword(std::string_view text) {
    std::string normal = normalize_space(text);
    if (normal.empty()) return;
    // Readers may also append to `keywords` directly: fold those in first.
    if (folded_keywords_.size() != keywords.size()) {
        folded_keywords_.clear();
        for (const std::string& k : keywords) folded_keywords_.insert(ascii_lower(k));
    }
    if (!folded_keywords_.insert(ascii_lower(normal)).second) return;
    keywords.push_back(std::move(normal));
}

std::optional<Value> meta_entry_value(const std::vector<std::pair<std::string, std::vector<std::string>>>& entries,
                                      std::string_view key) {
    for (const auto& [name, values] : entries) {
        if (name != key) continue;
        if (values.size() == 1) return Value::make_text(values.front());
        ValueList items;
        for (const std::string& v : values) items.push_back(Value::make_text(v));
        return make_list_value(std::move(items));
    }
    return std::nullopt;
}

void TextModel::set_meta(DocumentMeta m) {
    clear_derived();
    meta = std::move(m);
}

void TextModel::set_source_name(std::string_view name) {
    clear_derived();
    source_name = std::string(name);
}

void TextModel::set_cite_scheme(std::string_view scheme) {
    clear_derived();
    cite_scheme = std::string(scheme);
}

void TextModel::set_base_url(std::string_view text) {
    clear_derived();
    base_url = parse_url(text);
}

void TextModel::set_canonical_url(std::string_view text) {
    clear_derived();
    canonical_url = parse_url(text);
}

void TextModel::set_bib_aliases(std::unordered_map<std::string, std::string> aliases) {
    clear_derived();
    bib_aliases = std::move(aliases);
}

std::optional<std::string> TextModel::set_modernize_scheme(std::string_view scheme) {
    clear_derived();
    std::expected<std::string, std::string> checked = modernize_spelling("", scheme);
    if (!checked) return std::move(checked.error());
    modernize_scheme = std::string(scheme);
    return std::nullopt;
}

void TextModel::omit_notes(bool flag) {
    clear_derived();
    notes_omitted = flag;
}

}  // namespace tolvo
