#include "libs/vemra/text/helpers.h"

#include <algorithm>

#include "core/text/white_space.h"
#include "libs/vemra/text/names.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

// The prefix of characters that pass the test, copied.
template <class Test>
std::string take_prefix(std::string_view text, Test test) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        if (!test(next_code_point(text, i))) return std::string(text.substr(0, start));
    }
    return std::string(text);
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string collapse_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        if (is_white_space(next_code_point(text, i))) {
            gap = true;
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out.append(text.substr(start, i - start));
    }
    if (gap) out += ' ';
    return out;
}

std::string char_repeat(char32_t c, std::size_t n) {
    std::string one;
    append_utf8(one, c);
    std::string out;
    out.reserve(one.size() * n);
    for (std::size_t k = 0; k < n; ++k) out += one;
    return out;
}

std::string take_symbol_run(std::string_view text) { return take_prefix(text, is_symbol_char); }

std::string symbol_run_from_chars(std::u32string_view chars, std::size_t start) {
    std::string out;
    for (std::size_t i = start; i < chars.size() && is_symbol_char(chars[i]); ++i) {
        append_utf8(out, chars[i]);
    }
    return out;
}

std::string string_from_chars(std::u32string_view chars) { return utf8_text(chars); }

std::string skip_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) next_code_point(text, i);
    return std::string(text.substr(i));
}

std::optional<std::string> colon_delimited(std::string_view text) {
    if (text.size() < 2 || text.front() != ':' || text.back() != ':') return std::nullopt;
    return std::string(text.substr(1, text.size() - 2));
}

std::optional<std::string> unescape_monosim_param(std::string_view text, char32_t escape) {
    std::u32string cps = code_points(text);
    std::u32string out;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == escape && i + 1 < cps.size() && cps[i + 1] == ' ') {
            out += ' ';
            ++i;
        } else if (is_white_space(cps[i])) {
            return std::nullopt;
        } else {
            out += cps[i];
        }
    }
    return utf8_text(out);
}

bool paren_group_not_taxis(SlotRule taxis, std::string_view rest) {
    if (!rest.starts_with('(')) return false;
    std::size_t close = rest.find(')');
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view inside = rest.substr(1, close - 1);
    bool all_digits = std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; });
    return !all_digits || taxis == SlotRule::Omitted;
}

namespace {

// The one walk behind both plain texts. Normalised: verbatim texts count, and
// each nested level is collapsed and trimmed on its own before it joins.
void append_plain_text(const std::vector<EndoNode>& nodes, bool normalised, std::string& out) {
    for (const EndoNode& node : nodes) {
        const std::vector<EndoNode>* inner = nullptr;
        if (const auto* t = node.node.get_if<endo::Text>()) {
            out += t->text;
        } else if (const auto* v = node.node.get_if<endo::Verbatim>()) {
            if (normalised) out += v->text;
        } else if (const auto* s = node.node.get_if<endo::SimSpan>()) {
            inner = &s->grammata;
        } else if (const auto* d = node.node.get_if<endo::Diaphane>()) {
            inner = &d->content;
        }
        if (!inner) continue;
        if (normalised) {
            out += endo_plain_text(*inner);
        } else {
            append_plain_text(*inner, false, out);
        }
    }
}

}  // namespace

std::string endo_plain_text(const std::vector<EndoNode>& nodes) {
    std::string joined;
    append_plain_text(nodes, true, joined);
    return std::string(trim_white_space(collapse_white_space(joined)));
}

void endo_plain_text(const std::vector<EndoNode>& nodes, std::string& out) { append_plain_text(nodes, false, out); }

std::string take_ascii_alnum(std::string_view text) {
    return take_prefix(text, [](char32_t c) {
        return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::string take_non_whitespace(std::string_view text) {
    return take_prefix(text, [](char32_t c) { return !is_white_space(c); });
}

std::string take_ascii_digits(std::string_view text) { return take_prefix(text, is_ascii_digit); }

std::string slashes_to_hyphens(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '/' || c == '\\'; }, '-');
    return out;
}

std::string sanitise_name_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        char32_t c = next_code_point(text, i);
        bool keep = !is_white_space(c) &&
                    (is_alnum_char(c) || c == '-' || c == '.' || c == ':' || c == '_');
        if (keep) {
            out.append(text.substr(start, i - start));
        } else {
            out += '-';
        }
    }
    return out;
}

std::string reversed_string_from_chars(std::u32string chars) {
    std::reverse(chars.begin(), chars.end());
    return utf8_text(chars);
}

std::string concat_text_nodes(const std::vector<EndoNode>& nodes) {
    std::string out;
    for (const EndoNode& node : nodes) {
        if (const auto* t = node.node.get_if<endo::Text>()) out += t->text;
    }
    return out;
}

EndoNode reference_monosim(bool force, const std::set<std::string>& bibliography_ids,
                           std::string target) {
    std::string sim = force || bibliography_ids.contains(target) ? ">[" : ">";
    return EndoNode{endo::Monosim{std::move(sim), std::move(target), {}, std::nullopt}};
}

std::string backticked(std::string_view text) { return "`" + std::string(text) + "`"; }

std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    std::size_t word_start = std::string_view::npos;
    while (i < text.size()) {
        std::size_t at = i;
        if (is_white_space(next_code_point(text, i))) {
            if (word_start != std::string_view::npos) words.push_back(text.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
        } else if (word_start == std::string_view::npos) {
            word_start = at;
        }
    }
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

std::vector<std::string> pointer_words(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view word : white_space_words(text)) {
        std::string rest = skip_chars(word, 1);
        if (!rest.empty()) out.push_back(std::move(rest));
    }
    return out;
}

}  // namespace tolvo::vemra
