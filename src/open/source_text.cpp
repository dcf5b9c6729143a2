#include "open/source_text.h"

#include "core/io/read_file.h"
#include "core/target/path_parts.h"

namespace tolvo {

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
    if (const auto* read = std::get_if<FileReadError>(&text.error()))
        return std::unexpected(OpenError(read->message()).within("reading " + display_path(path)));
    return std::unexpected(
        OpenError("reading " + display_path(path) + ": " + std::get<SourceDecodeError>(text.error()).message()));
}

}  // namespace

std::expected<std::string, OpenError> read_source_text(const std::string& path, SourceOptions& options) {
    std::expected<DecodedSource, OpenError> decoded =
        names_standard_input(path) ? decode_standard_input(options) : decode_file(path, options);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    options.decoded = DecodingNote{std::move(decoded->encoding), decoded->replaced};
    return std::move(decoded->text);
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
