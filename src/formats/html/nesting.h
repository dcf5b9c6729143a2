// A linear look over a page's tags that keeps the HTML5 tree builder from nesting elements
// past a depth no real page reaches. The tree builder walks its stack of open elements for
// each block start tag, so a page of 100,000 nested `div`s would take minutes: past the bound,
// start tags (and the end tags that close them) are left out, and their content stays in the
// deepest element kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::html {

// The deepest nesting of elements a page is read with. Browsers flatten pages past 512 levels,
// so no page that renders as written comes near it.
inline constexpr std::size_t kMaxElementDepth = 512;

// The text with every start tag that would open an element deeper than `max_depth` left out,
// and as many of the following end tags of its name; none when the text needs no change.
// The open elements are followed as the tree builder closes them (end tags within their scope,
// paragraphs, list items, cells, rows), erring towards deeper where the closing is not sure.
std::optional<std::string> bound_nesting(std::string_view text, std::size_t max_depth = kMaxElementDepth);

}  // namespace tolvo::html
