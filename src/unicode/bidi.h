// Right-to-left text put back in reading order. A page drawn left to right
// (a PDF's glyphs, shown in the order they stand on the line) holds Arabic
// and Hebrew words backwards, and a right-to-left line's words from its last
// to its first: the inverse of the Unicode bidirectional algorithm (UAX #9)
// gives the order in which the line is read and was typed.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// The line in logical order, from one in the order of its glyphs on the
// line, left to right; a line with no right-to-left letter comes back as it
// is. The line reads right to left when its outermost letters both do, or,
// when they differ, when most of its letters do (or the other way, when
// only that one gives a line displayed as drawn). The answer is a line the
// algorithm displays as drawn, however its scripts, digits, brackets and
// punctuation mix; where several lines display alike, the one whose Latin
// words and numbers read in the order drawn. Mirrored glyphs (a bracket in
// right-to-left text) become the characters that were typed.
std::string logical_order(std::string_view visual);

}  // namespace tolvo
