#include "core/io/read_file.h"
#include "core/target/path_parts.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"

namespace tolvo {

std::expected<std::string, OpenError> read_document_text(const std::string& path, SourceOptions& options) {
    const std::optional<std::string> extension = lower_extension(path);
    // An RTF file decodes itself, by the code page its header declares; a
    // LaTeX file is UTF-8 with its bad bytes replaced, unless a label is given.
    if (extension == "rtf") return read_source_bytes(path);
    const bool utf8_lenient = (extension == "tex" || extension == "latex") && !options.encoding;
    std::expected<std::string, OpenError> text = utf8_lenient ? read_source_bytes(path) : read_source_text(path, options);
    if (text) remove_byte_order_mark(*text);
    return text;
}

}  // namespace tolvo
