#include "open/source_text.h"

#include "core/io/read_file.h"
#include "core/target/path_parts.h"

namespace tolvo {

OpenError source_text_failure(const std::string& path, const FileDecodeFailure& failure) {
    if (const auto* read = std::get_if<FileReadError>(&failure))
        return OpenError(read->message()).within("reading " + display_path(path));
    return OpenError("reading " + display_path(path) + ": " + std::get<SourceDecodeError>(failure).message());
}

namespace {

bool names_standard_input(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path == "-";
}

std::expected<DecodedSource, OpenError> decode_standard_input(const SourceOptions& options) {
    std::expected<std::string, FileReadError> bytes = read_standard_input(source_size_cap());
    if (!bytes) return std::unexpected(OpenError(bytes.error().message()).within("reading standard input"));
    std::expected<DecodeOptions, SourceDecodeError> settings = decode_options_for_label(options.encoding);
    if (!settings) return std::unexpected(OpenError("reading standard input: " + settings.error().message()));
    std::expected<DecodedSource, SourceDecodeError> text = decode_owned_source_text(*settings, "-", std::move(*bytes));
    if (!text) return std::unexpected(OpenError("reading standard input: " + text.error().message()));
    return std::move(*text);
}

std::expected<DecodedSource, OpenError> decode_file(const std::string& path, const SourceOptions& options) {
    std::expected<DecodedSource, FileDecodeFailure> text = read_file_decoded(path, options.encoding);
    if (text) return std::move(*text);
    return std::unexpected(source_text_failure(path, text.error()));
}

}  // namespace

std::expected<std::string, OpenError> read_source_text(const std::string& path, SourceOptions& options) {
    std::expected<DecodedSource, OpenError> decoded =
        names_standard_input(path) ? decode_standard_input(options) : decode_file(path, options);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    options.decoded = DecodingNote{std::move(decoded->encoding), decoded->replaced};
    return std::move(decoded->text);
}

std::expected<SourceText, OpenError> read_source_file_text(const std::string& path, SourceOptions& options) {
    if (names_standard_input(path)) {
        std::expected<std::string, OpenError> text = read_source_text(path, options);
        if (!text) return std::unexpected(std::move(text.error()));
        remove_byte_order_mark(*text);
        return SourceText{SourceBytes(std::move(*text)), options.decoded->encoding, options.decoded->replaced};
    }
    std::expected<SourceText, FileDecodeFailure> text = read_file_text(path, options.encoding);
    if (!text) return std::unexpected(source_text_failure(path, text.error()));
    return std::move(*text);
}

std::expected<std::string, OpenError> read_source_bytes(const std::string& path) {
    std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
    if (!bytes) return std::unexpected(OpenError(bytes.error().message()).within("reading " + display_path(path)));
    return std::move(*bytes);
}

std::expected<DecodeOptions, OpenError> document_decoding(const SourceOptions& options) {
    std::expected<DecodeOptions, SourceDecodeError> settings = decode_options_for_label(options.encoding);
    if (!settings) return std::unexpected(OpenError(settings.error().message()));
    return std::move(*settings);
}

}  // namespace tolvo
