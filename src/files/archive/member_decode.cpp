#include "files/archive/readers.h"

namespace tolvo {

namespace {

bool has_byte_order_mark(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

std::expected<DecodedSource, SourceDecodeError> decode_by_label(std::string_view bytes, std::string_view label) {
    const Encoding* encoding = encoding_for_label(label);
    if (encoding == nullptr) {
        SourceDecodeError error;
        error.kind = SourceDecodeError::Kind::UnknownLabel;
        error.label = std::string(label);
        return std::unexpected(std::move(error));
    }
    return decode_with_encoding(bytes, *encoding, EncodingChoice::Declared);
}

}  // namespace

std::expected<DecodedSource, SourceDecodeError> decode_member(const DecodeOptions& options, std::string_view name,
                                                              std::string_view bytes,
                                                              std::optional<std::string_view> before_sniffer,
                                                              std::optional<std::string_view> after_sniffer) {
    if (options.label || has_byte_order_mark(bytes)) return decode_source_text(options, name, bytes);
    if (before_sniffer) return decode_by_label(bytes, *before_sniffer);
    if (after_sniffer && !(options.sniffer != nullptr && options.sniffer(name, bytes)))
        return decode_by_label(bytes, *after_sniffer);
    return decode_source_text(options, name, bytes);
}

}  // namespace tolvo
