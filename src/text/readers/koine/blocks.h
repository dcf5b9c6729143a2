// The drafts of the blocks that hold no other blocks; the walk over a
// document's blocks (sections.cpp) hands each of them here.
#pragma once

#include "text/readers/koine/converter.h"

namespace tolvo {

void convert_paragraph(KoineConverter& cx, const vemra::para::Paragraph& paragraph);
void convert_verse(KoineConverter& cx, const vemra::para::StichoiBlock& verse);
void convert_verbatim(KoineConverter& cx, const vemra::para::Verbatim& verbatim);
void convert_englossis(KoineConverter& cx, const vemra::para::Englossis& island);

}  // namespace tolvo
