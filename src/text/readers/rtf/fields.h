// The rules of fields, index entries and bookmarks, at the end of their groups.
#pragma once

#include <cstddef>

#include "text/readers/rtf/reader.h"

namespace tolvo::rtf {

// A field whose instruction is a HYPERLINK adds a link over its result text,
// which began at `start`.
void end_field(RtfReader& reader, RtfParagraph& paragraph, std::size_t start);

// The text since `start` leaves the paragraph and becomes an index entry.
void end_index(RtfParagraph& paragraph, std::size_t start);

// The rest of a bookmark-start group names an anchor of the paragraph.
void read_bookmark(RtfReader& reader, RtfParagraph& paragraph);

}  // namespace tolvo::rtf
