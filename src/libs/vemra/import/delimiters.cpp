#include "libs/vemra/import/delimiters.h"

#include <algorithm>
#include <charconv>

#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

bool is_ascii_punctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool emphasis_can_open(std::u32string_view chars, std::size_t i, std::u32string_view openers_after) {
    if (i + 1 >= chars.size()) return false;
    if (i > 0) {
        char32_t before = chars[i - 1];
        bool opens_after = is_white_space(before) || openers_after.find(before) != std::u32string_view::npos;
        if (!opens_after) return false;
    }
    char32_t after = chars[i + 1];
    return !is_white_space(after) && after != chars[i];
}

bool delimiter_can_close(std::u32string_view chars, std::size_t i, std::u32string_view followers) {
    if (i == 0 || i >= chars.size() || is_white_space(chars[i - 1])) return false;
    if (i + 1 == chars.size() || is_white_space(chars[i + 1])) return true;
    return followers.empty() ? is_ascii_punctuation(chars[i + 1]) : followers.find(chars[i + 1]) != std::u32string_view::npos;
}

ClosingDelimiter find_closing_delimiter(std::u32string_view chars, std::size_t open) {
    if (open >= chars.size()) return {false, chars.size()};
    for (std::size_t i = open + 1; i < chars.size(); ++i) {
        if (chars[i] == chars[open] && delimiter_can_close(chars, i)) return {true, i};
    }
    return {false, chars.size()};
}

template <class Matches>
ClosingDelimiter DelimiterCache::search(std::u32string_view delimiter, bool closer, std::size_t start,
                                        Matches matches) {
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.closer == closer && e.delimiter == delimiter;
    });
    if (entry != entries_.end() && start >= entry->start &&
        (!entry->result.found || entry->result.position >= start)) {
        return entry->result;
    }
    ClosingDelimiter result{false, chars_.size()};
    for (std::size_t i = start; i < chars_.size(); ++i) {
        if (matches(i)) {
            result = {true, i};
            break;
        }
    }
    if (entry == entries_.end()) entry = entries_.insert(entries_.end(), Entry{std::u32string(delimiter), closer, start, result});
    entry->start = start;
    entry->result = result;
    return result;
}

ClosingDelimiter DelimiterCache::find(std::u32string_view delimiter, std::size_t start) {
    return search(delimiter, false, start,
                  [&](std::size_t i) { return chars_.substr(i).starts_with(delimiter); });
}

ClosingDelimiter DelimiterCache::find_closer(char32_t marker, std::size_t start) {
    std::u32string_view key(&marker, 1);
    return search(key, true, start,
                  [&](std::size_t i) { return chars_[i] == marker && delimiter_can_close(chars_, i, followers_); });
}

bool is_email_autolink(std::u32string_view text) {
    const std::size_t at = text.find(U'@');
    if (at == 0 || at == std::u32string_view::npos) return false;
    for (char32_t c : text.substr(0, at)) {
        if (!is_ascii_alnum(c) && std::u32string_view(U".!#$%&'*+/=?^_`{|}~-").find(c) == std::u32string_view::npos) {
            return false;
        }
    }
    std::u32string_view domain = text.substr(at + 1);
    while (true) {
        const std::size_t dot = std::min(domain.find(U'.'), domain.size());
        const std::u32string_view label = domain.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == U'-' || label.back() == U'-') return false;
        for (char32_t c : label) {
            if (!is_ascii_alnum(c) && c != U'-') return false;
        }
        if (dot == domain.size()) return true;
        domain.remove_prefix(dot + 1);
    }
}

std::optional<std::size_t> DelimiterPairs::closing(std::size_t open) {
    if (!paired_) {
        paired_ = true;
        // Only the openers are kept, in text order, each with its closer: a text holds few.
        std::vector<std::size_t> opened;
        for (std::size_t at = 0; at < chars_.size(); ++at) {
            if (chars_[at] == U'\\' && at + 1 < chars_.size() && is_ascii_punctuation(chars_[at + 1])) {
                ++at;
            } else if (chars_[at] == opener_) {
                opened.push_back(opens_.size());
                opens_.push_back(at);
                closes_.push_back(kUnpaired);
            } else if (chars_[at] == closer_ && !opened.empty()) {
                closes_[opened.back()] = at;
                opened.pop_back();
            }
        }
    }
    const auto found = std::lower_bound(opens_.begin(), opens_.end(), open);
    if (found == opens_.end() || *found != open) return std::nullopt;
    const std::size_t close = closes_[static_cast<std::size_t>(found - opens_.begin())];
    if (close == kUnpaired) return std::nullopt;
    return close;
}

std::optional<OrderedMarker> parse_ordered_marker(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits + 1 >= text.size()) return std::nullopt;
    if ((text[digits] != '.' && text[digits] != ')') || text[digits + 1] != ' ') return std::nullopt;
    OrderedMarker marker;
    auto [end, ec] = std::from_chars(text.data(), text.data() + digits, marker.number);
    if (ec != std::errc{} || end != text.data() + digits) return std::nullopt;
    marker.rest = text.substr(digits + 2);
    return marker;
}

bool ends_with_white_space(std::string_view text, std::size_t position) {
    position = std::min(position, text.size());
    if (position == 0) return false;
    // A UTF-8 character is at most four bytes: its lead byte lies within
    // three continuation bytes of the position.
    std::size_t start = position - 1;
    while (start > 0 && position - start < 4 && is_continuation_byte(text[start])) --start;
    std::size_t end = start;
    char32_t c = next_code_point(text, end);
    return end == position && is_white_space(c);
}

}  // namespace tolvo::vemra
