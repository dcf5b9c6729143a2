// The extent of a DOCTYPE declaration, read by its grammar: a quoted literal,
// and in the internal subset a comment or a processing instruction, hide the
// "]" and ">" they hold, so that only the subset's own "]" and the
// declaration's own ">" end them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvo {

// How many bytes the declaration that begins `text` ("<!DOCTYPE") takes, its
// closing ">" included; none when it does not end, or when anything but white
// space stands between its internal subset and that ">".
std::optional<std::size_t> xml_doctype_length(std::string_view text);

}  // namespace tolvo
