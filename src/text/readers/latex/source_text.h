// Slices of LaTeX source handed to the model as they stand (targets, keys,
// labels, verbatim text), valid UTF-8 with U+FFFD for ill-formed bytes.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

std::string latex_source_text(std::string_view bytes);

}  // namespace tolvo
