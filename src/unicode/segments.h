// Text segmentation (UAX #29) over UTF-8: the boundaries of grapheme
// clusters, words and sentences as byte offsets into the text itself.
// Word boundaries keep the dictionary words of Thai, Lao, Khmer, Burmese
// and the CJK scripts.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tolvo {

enum class SegmentKind { Grapheme, Word, Sentence };

// The boundaries in increasing order, from 0 to text.size() (both
// included); the empty text gives {0}.
std::vector<std::size_t> segment_boundaries(std::string_view text, SegmentKind kind);

// The number of extended grapheme clusters.
std::size_t grapheme_count(std::string_view text);

}  // namespace tolvo
