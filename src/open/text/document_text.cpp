#include "core/target/path_parts.h"
#include "open/read_file.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"

namespace tolvo {

std::expected<std::string, OpenError> read_document_text(const std::string& path, SourceOptions& options) {
    if (lower_extension(path) == "rtf") return read_source_bytes(path);
    std::expected<std::string, OpenError> text = read_source_text(path, options);
    if (text) remove_byte_order_mark(*text);
    return text;
}

}  // namespace tolvo
