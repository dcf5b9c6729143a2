#include "text/readers/djvu/bookmarks.h"

#include <algorithm>
#include <limits>

#include "text/readers/djvu/sexp.h"

namespace tolvo::djvu {

namespace {

// An unsigned decimal number with an optional "+"; none for anything else
// or a value beyond 64 bits.
std::optional<std::uint64_t> page_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<std::uint64_t> bookmark_page_index(std::string_view url, const std::vector<std::string>& page_ids,
                                                 std::uint64_t page_count) {
    const std::string_view target = url.starts_with('#') ? url.substr(1) : url;
    if (const std::optional<std::uint64_t> number = page_number(target)) {
        if (*number == 0 || *number - 1 >= page_count) return std::nullopt;
        return *number - 1;
    }
    const auto found = std::find(page_ids.begin(), page_ids.end(), target);
    if (found == page_ids.end()) return std::nullopt;
    return static_cast<std::uint64_t>(found - page_ids.begin());
}

// A bookmark is (title url child ...); the outline is (bookmarks bookmark ...).
std::vector<BookmarkEntry> flatten_bookmarks(miniexp_t outline, const std::vector<std::string>& page_ids,
                                             std::uint64_t page_count) {
    std::vector<BookmarkEntry> entries;
    if (!miniexp_consp(outline) || symbol_of(miniexp_car(outline)) != "bookmarks") return entries;
    struct Pending {
        miniexp_t rest;  // the siblings still to read
        std::uint8_t level;
    };
    std::vector<Pending> stack{{miniexp_cdr(outline), 1}};
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (!miniexp_consp(top.rest)) {
            stack.pop_back();
            continue;
        }
        const miniexp_t bookmark = miniexp_car(top.rest);
        top.rest = miniexp_cdr(top.rest);
        const std::uint8_t level = top.level;
        if (!miniexp_consp(bookmark)) continue;
        const std::string_view title = string_of(miniexp_car(bookmark));
        const miniexp_t after_title = miniexp_cdr(bookmark);
        const std::string_view url = miniexp_consp(after_title) ? string_of(miniexp_car(after_title)) : "";
        if (const std::optional<std::uint64_t> page = bookmark_page_index(url, page_ids, page_count))
            entries.push_back(BookmarkEntry{std::string(title), *page, level});
        if (miniexp_consp(after_title))
            stack.push_back(Pending{miniexp_cdr(after_title), static_cast<std::uint8_t>(level == 255 ? 255 : level + 1)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BookmarkEntry& a, const BookmarkEntry& b) { return a.page_index < b.page_index; });
    return entries;
}

}  // namespace tolvo::djvu
