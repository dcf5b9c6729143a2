// EPUB books read into one text model: the content documents of the spine in order, each read
// as an HTML page, with links and ids rewritten to archive paths so links between chapters
// resolve.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/model/model.h"

namespace tolvo {

// A failure of the EPUB reader, with the text it shows.
struct EpubError {
    std::string message;
};

// The book's drafts, document after document; `label`, when given, decodes every member.
std::expected<std::vector<DraftBlock>, EpubError> read_epub_blocks(std::string_view bytes,
                                                                  const std::optional<std::string>& label);

// The book laid out as one model, without metadata.
std::expected<TextModel, EpubError> read_epub_text(std::string_view bytes, const std::optional<std::string>& label);

}  // namespace tolvo
