#include "libs/vemra/text/names.h"

#include "core/text/white_space.h"
#include "unicode/case.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

bool is_joiner(char32_t c) { return c == '-' || c == '.' || c == ':' || c == '_'; }

}  // namespace

bool is_alnum_char(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_symbol_char(char32_t c) {
    return !is_alnum_char(c) && !is_white_space(c) && c != '@' && c != '\\';
}

bool is_dialektos_name(std::string_view text) {
    std::u32string cps = code_points(text);
    if (cps.empty() || !is_alnum_char(cps.front()) || !is_alnum_char(cps.back())) return false;
    for (char32_t c : cps) {
        if (!is_alnum_char(c) && c != '-') return false;
    }
    return true;
}

bool is_kebab_name(std::string_view text) {
    std::u32string cps = code_points(text);
    if (cps.empty() || cps.back() == '-') return false;
    if (!is_alphabetic(cps.front()) || is_uppercase(cps.front())) return false;
    for (std::size_t i = 1; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == '-') {
            if (cps[i - 1] == '-') return false;
        } else if (!is_numeric(c) && !(is_alphabetic(c) && !is_uppercase(c))) {
            return false;
        }
    }
    return true;
}

bool is_name_token(std::string_view text) {
    std::u32string cps = code_points(text);
    if (cps.empty() || !is_alnum_char(cps.front()) || !is_alnum_char(cps.back())) return false;
    for (std::size_t i = 1; i < cps.size(); ++i) {
        if (is_alnum_char(cps[i])) continue;
        if (!is_joiner(cps[i]) || is_joiner(cps[i - 1])) return false;
    }
    return true;
}

bool is_name_list(std::string_view text) {
    if (text.starts_with("^|")) {
        if (text.size() == 2) return false;
        text.remove_prefix(2);
    }
    while (true) {
        std::size_t bar = text.find('|');
        if (!is_name_token(text.substr(0, bar))) return false;
        if (bar == std::string_view::npos) return true;
        text.remove_prefix(bar + 1);
    }
}

std::string episim_symbol(std::string_view symbol, bool bracket_matching) {
    if (symbol.starts_with("{") && symbol.ends_with("}")) return std::string(symbol);
    std::u32string cps = code_points(symbol);
    std::u32string out(cps.rbegin(), cps.rend());
    if (bracket_matching) {
        for (char32_t& c : out) {
            switch (c) {
                case '(': c = ')'; break;
                case ')': c = '('; break;
                case '<': c = '>'; break;
                case '>': c = '<'; break;
                case '[': c = ']'; break;
                case ']': c = '['; break;
                case '{': c = '}'; break;
                case '}': c = '{'; break;
                default: break;
            }
        }
    }
    return utf8_text(out);
}

std::string dialektos_base_dir(std::string_view dir) {
    return dir.empty() ? std::string(".") : std::string(dir);
}

std::string text_slug(std::string_view text) {
    std::string_view rest = trim_white_space(text);
    while (rest.starts_with('#')) rest.remove_prefix(1);
    std::string out;
    bool pending_gap = false;
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t start = i;
        char32_t c = next_code_point(rest, i);
        if (is_white_space(c)) {
            pending_gap = !out.empty();
            continue;
        }
        if (pending_gap) out += '-';
        pending_gap = false;
        out.append(rest.substr(start, i - start));
    }
    return out;
}

std::optional<std::string> kebab_slug(std::string_view text) {
    std::string_view rest = trim_white_space(text);
    std::string out;
    std::size_t i = 0;
    while (i < rest.size()) {
        char32_t c = next_code_point(rest, i);
        if (is_alnum_char(c)) {
            append_lower_mapping(c, out);
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (out.ends_with('-')) out.pop_back();
    if (!is_kebab_name(out)) return std::nullopt;
    return out;
}

}  // namespace tolvo::vemra
