// Choosing a source's encoding and decoding it; the failure displays.
#include "core/encoding/encoding.h"

#include "core/encoding/decoders.h"
#include "core/interrupt/interrupt.h"
#include "core/syntax/token.h"

namespace tolvo {

namespace {

// Room for the longest UTF-8 text the decoder can make from `n` bytes:
// three bytes per input byte (one U+FFFD each), less for UTF-16.
std::size_t worst_case_length(const Encoding& encoding, std::size_t n) {
  const std::size_t units =
      encoding.kind == DecoderKind::Utf16Le || encoding.kind == DecoderKind::Utf16Be ? n / 2 + 1
                                                                                     : n;
  const std::size_t limit = std::string().max_size();
  return units > limit / 3 ? limit : units * 3;
}

std::string_view own_byte_order_mark(const Encoding& encoding) {
  switch (encoding.kind) {
    case DecoderKind::Utf8: return "\xEF\xBB\xBF";
    case DecoderKind::Utf16Le: return "\xFF\xFE";
    case DecoderKind::Utf16Be: return "\xFE\xFF";
    default: return {};
  }
}

std::expected<DecodedSource, SourceDecodeError> decode_with_known_label(
    std::string_view bytes, std::string_view label, EncodingChoice chosen_by) {
  const Encoding* encoding = encoding_for_label(label);
  if (encoding == nullptr) {
    return std::unexpected(
        SourceDecodeError{SourceDecodeError::Kind::UnknownLabel, std::string(label), 0});
  }
  return decode_with_encoding(bytes, *encoding, chosen_by);
}

}  // namespace

std::string SourceDecodeError::message() const {
  if (kind == Kind::Interrupted) return kInterruptedText;
  if (kind == Kind::UnknownLabel) {
    return "unknown encoding label " + debug_quote_text(label) +
           " (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, iso-8859-2, "
           "\xE2\x80\xA6)";
  }
  return "not valid UTF-8 at byte " + std::to_string(position) +
         " (no byte-order mark, no declaration); say its encoding with ?encoding=LABEL";
}

std::expected<DecodeOptions, SourceDecodeError> set_encoding_label(
    DecodeOptions options, std::optional<std::string_view> label) {
  if (!label) return options;
  if (encoding_for_label(*label) == nullptr) {
    return std::unexpected(
        SourceDecodeError{SourceDecodeError::Kind::UnknownLabel, std::string(*label), 0});
  }
  options.label = std::string(*label);
  return options;
}

DecodedSource decode_with_encoding(std::string_view bytes, const Encoding& encoding,
                                   EncodingChoice chosen_by) {
  const std::string_view mark = own_byte_order_mark(encoding);
  if (!mark.empty() && bytes.starts_with(mark)) bytes.remove_prefix(mark.size());
  DecodedSource result;
  result.text.reserve(worst_case_length(encoding, bytes.size()));
  encoding_detail::decode_into(bytes, encoding, result.text, result.replaced);
  result.encoding = std::string(encoding.name);
  result.chosen_by = chosen_by;
  return result;
}

std::expected<std::optional<DecodedSource>, SourceDecodeError> decode_unless_plain(
    const DecodeOptions& options, std::optional<std::string_view> name, std::string_view bytes, bool mapping) {
  if (options.label) return decode_with_known_label(bytes, *options.label, EncodingChoice::Label);
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::ByteOrderMark);
  }
  if (bytes.starts_with("\xFF\xFE")) {
    return decode_with_encoding(bytes, utf16le_encoding(), EncodingChoice::ByteOrderMark);
  }
  if (bytes.starts_with("\xFE\xFF")) {
    return decode_with_encoding(bytes, utf16be_encoding(), EncodingChoice::ByteOrderMark);
  }
  if (options.sniffer != nullptr) {
    if (std::optional<std::string> declared = options.sniffer(name, bytes)) {
      return decode_with_known_label(bytes, *declared, EncodingChoice::Declared);
    }
  }
  bool stopped = false;
  const std::size_t valid = mapping ? encoding_detail::valid_utf8_prefix_of_mapping(bytes, stopped)
                                    : encoding_detail::valid_utf8_prefix_watched(bytes, stopped);
  if (stopped) return std::unexpected(SourceDecodeError{SourceDecodeError::Kind::Interrupted, {}, valid});
  if (valid != bytes.size()) {
    return std::unexpected(SourceDecodeError{SourceDecodeError::Kind::NotUtf8, {}, valid});
  }
  return std::nullopt;
}

namespace {

DecodedSource plain_utf8(std::string text) {
  return DecodedSource{std::move(text), std::string(utf8_encoding().name), 0, EncodingChoice::Default};
}

}  // namespace

std::expected<DecodedSource, SourceDecodeError> decode_source_text(
    const DecodeOptions& options, std::optional<std::string_view> name, std::string_view bytes) {
  auto decoded = decode_unless_plain(options, name, bytes);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (*decoded) return std::move(**decoded);
  return plain_utf8(std::string(bytes));
}

std::expected<DecodedSource, SourceDecodeError> decode_owned_source_text(
    const DecodeOptions& options, std::optional<std::string_view> name, std::string bytes) {
  auto decoded = decode_unless_plain(options, name, bytes);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (*decoded) return std::move(**decoded);
  return plain_utf8(std::move(bytes));
}

bool is_utf8(std::string_view bytes) { return encoding_detail::valid_utf8_prefix(bytes) == bytes.size(); }

std::optional<std::string> decode_with_label(std::string_view bytes, std::string_view label) {
  const Encoding* encoding = encoding_for_label(label);
  if (encoding == nullptr) return std::nullopt;
  return decode_with_encoding(bytes, *encoding, EncodingChoice::Declared).text;
}

}  // namespace tolvo
