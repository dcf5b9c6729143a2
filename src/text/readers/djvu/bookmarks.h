// The document's bookmarks as a flat list of the pages they name, in page
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libdjvu/miniexp.h>

namespace tolvo::djvu {

struct BookmarkEntry {
    std::string title;
    std::uint64_t page_index = 0;  // from 0
    std::uint8_t level = 1;
};

// The page a bookmark's URL names: "#" and a page number from 1, or "#" and
// a page component's id; none when it names no page of the document.
std::optional<std::uint64_t> bookmark_page_index(std::string_view url, const std::vector<std::string>& page_ids,
                                                 std::uint64_t page_count);

// Every bookmark that names a page, each before its children, then sorted
// by page (bookmark order kept within a page). Levels deeper than 255 stay
// at 255.
std::vector<BookmarkEntry> flatten_bookmarks(miniexp_t outline, const std::vector<std::string>& page_ids,
                                             std::uint64_t page_count);

}  // namespace tolvo::djvu
