// LaTeX source read as prose into the text model. Nothing is expanded or
// typeset: a fixed vocabulary of commands and environments gives the text
// its structure, and any other command gives the text of its argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/model/model.h"

namespace tolvo {

// The drafts of a whole source, in document order, with the collected notes
// at the end. Bytes that are not UTF-8 read as U+FFFD; nothing fails.
std::vector<DraftBlock> latex_to_drafts(std::string_view source);
TextModel read_latex_text(std::string_view source);

// The plain text of a fragment of source (a title, a note, an argument),
// its white space normalized.
std::string latex_plain_text(std::string_view fragment);

}  // namespace tolvo
