// OpenDocument texts (packaged .odt/.sxw or flat .fodt) read into the text model.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "text/model/model.h"

namespace tolvo {

// A failure of the OpenDocument reader, with the text it shows.
struct OdtError {
    std::string message;
};

// The text model of an OpenDocument text's bytes; `label`, when given,
// decodes every member read (or the whole flat document).
std::expected<TextModel, OdtError> read_odt_text(std::string_view bytes, const std::optional<std::string>& label);

// Whether the bytes are a zip whose mimetype member names an OpenDocument text.
bool sniff_odt(std::string_view bytes);

}  // namespace tolvo
