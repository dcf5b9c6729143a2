// In-text citations of a paragraph: numeric ones in square brackets («[3]»,
// «[1, 4–6]») and author-year ones in parentheses («(Author, 2019: 45)»),
// and the reference-list entry an author-year citation points to.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

struct CitationMarker {
  std::optional<std::string> author;  // author-year markers
  std::optional<std::string> key;     // numeric markers: one reference number
  std::string year;                   // author-year markers: four digits
  std::optional<std::string> locator;
  std::size_t start = 0;  // byte offset of the "[" or "("
  std::size_t end = 0;    // byte offset just after the "]" or ")"
};

// The markers in text order; a bracket citing several numbers gives one
// marker per number, all with the bracket's span and locator.
std::vector<CitationMarker> find_citation_markers(std::string_view text);

struct CitationEntry {
  std::string id;
  std::optional<std::string> author;
  std::optional<std::string> year;
};

// The id of the first entry with the citation's year whose lower-cased
// author begins with the citation author's first word (without "等").
std::optional<std::string> match_citation(std::string_view author, std::string_view year,
                                          const std::vector<CitationEntry>& entries);

}  // namespace tolvo
