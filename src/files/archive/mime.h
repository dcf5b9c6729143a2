// The MIME reading of a saved web page: headers, multipart splitting, the
// transfer decodings, and the member name of each leaf part.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

struct MimePart {
    std::string body;  // transfer encoding undone
    std::optional<std::string> location;
    std::optional<std::string> content_id;
    std::optional<std::string> media_type;  // lower-cased, parameters cut off
    std::optional<std::string> charset;
};

// Multipart entities nested deeper than this are read as one leaf part.
inline constexpr std::size_t MAX_MIME_DEPTH = 8;

// Appends the leaf parts of one entity, depth first; never fails.
void parse_mime_entity(std::string_view bytes, std::vector<MimePart>& parts, std::size_t depth = 0);

std::optional<std::string> mime_header_param(std::string_view value, std::string_view name);

std::string mhtml_part_name(const MimePart& part, std::size_t position);

std::string quoted_printable_decode(std::string_view body);

}  // namespace tolvo
