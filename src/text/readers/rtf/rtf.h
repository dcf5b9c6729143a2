// RTF documents read into the text model, in the code page they declare.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "text/model/model.h"

namespace tolvo {

// The only failure of RTF reading: the input lacks the "{\rtf" header.
struct NotRtfError {
    std::string_view display() const { return "not an RTF document (no `{\\rtf` header)"; }
};

struct RtfDrafts {
    std::vector<DraftBlock> blocks;
    DocumentMeta meta;
};

// The drafts and information of a document; none without the header.
std::optional<RtfDrafts> rtf_to_drafts(std::string_view bytes);

// The document's bytes as read from the file: it decodes them itself.
std::expected<TextModel, NotRtfError> read_rtf_text(std::string_view bytes);

}  // namespace tolvo
