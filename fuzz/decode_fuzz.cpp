// Source bytes with a label: the first line of the input names the label
// (empty for none), the rest is the source. Every decoding must be valid
// UTF-8 and hold at least one U+FFFD per counted replacement.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/encoding/encoding.h"
#include "core/encoding/decoders.h"

namespace {

void check(const tolvo::DecodedSource& decoded) {
  const std::string_view text = decoded.text;
  if (tolvo::encoding_detail::valid_utf8_prefix(text) != text.size()) __builtin_trap();
  std::uint64_t marks = 0;
  for (std::size_t at = text.find("\xEF\xBF\xBD"); at != std::string_view::npos;
       at = text.find("\xEF\xBF\xBD", at + 3)) {
    ++marks;
  }
  if (marks < decoded.replaced) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nl = input.find('\n');
  std::string_view label = nl == std::string_view::npos ? std::string_view() : input.substr(0, nl);
  std::string_view bytes = nl == std::string_view::npos ? input : input.substr(nl + 1);

  tolvo::DecodeOptions options;
  options.sniffer = [](std::optional<std::string_view>, std::string_view b) {
    return tolvo::sniff_html_charset(b);
  };
  auto labelled =
      tolvo::set_encoding_label(options, label.empty() ? std::nullopt : std::optional(label));
  if (labelled) {
    auto decoded = tolvo::decode_source_text(*labelled, std::nullopt, bytes);
    if (decoded) {
      check(*decoded);
    } else {
      (void)decoded.error().message();
    }
  }
  (void)tolvo::sniff_xml_declaration(bytes);
  if (const tolvo::Encoding* e = tolvo::encoding_for_label(label))
    check(tolvo::decode_with_encoding(bytes, *e, tolvo::EncodingChoice::Label));
  return 0;
}
