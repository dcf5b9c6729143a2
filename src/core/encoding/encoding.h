// Source text decoding: the WHATWG encodings by label, and the one routine
// through which every reader turns source bytes into UTF-8 text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// The decoder family of an encoding; single-byte encodings share one.
enum class DecoderKind : std::uint8_t {
  Utf8,
  Utf16Le,
  Utf16Be,
  SingleByte,
  XUserDefined,
  Gb18030,  // GBK decodes exactly as gb18030
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
};

// One encoding of the Encoding Standard. Instances live in a constant table
// inside the library; compare them by address.
struct Encoding {
  std::string_view name;  // canonical spelling, e.g. "windows-1252"
  DecoderKind kind;
  const std::uint16_t* single_byte_index;  // bytes 0x80..0xFF, SingleByte only
};

// The encodings callers name directly.
const Encoding& utf8_encoding();
const Encoding& utf16le_encoding();
const Encoding& utf16be_encoding();

// Looks a label up: Unicode White_Space trimmed from both ends, then matched
// ASCII case-insensitively. An unknown label and every label of the
// replacement encoding give nullptr.
const Encoding* encoding_for_label(std::string_view label);

// How the encoding of a decoded source was chosen.
enum class EncodingChoice : std::uint8_t {
  Label = 0,
  ByteOrderMark = 1,
  Declared = 2,
  Default = 3,
};

// Finds the label a format declares inside its own bytes. `name` is the
// source's name (empty when it has none); sniffers must not fail.
using DeclarationSniffer = std::optional<std::string> (*)(std::optional<std::string_view> name,
                                                          std::string_view bytes);

struct DecodeOptions {
  // The ?encoding= value exactly as written; set only by set_encoding_label.
  std::optional<std::string> label;
  DeclarationSniffer sniffer = nullptr;
};

struct DecodedSource {
  std::string text;      // UTF-8
  std::string encoding;  // canonical name of the encoding used
  std::uint64_t replaced = 0;  // malformed sequences replaced by U+FFFD
  EncodingChoice chosen_by = EncodingChoice::Default;
};

struct SourceDecodeError {
  enum class Kind : std::uint8_t { UnknownLabel, NotUtf8, Interrupted };
  Kind kind = Kind::UnknownLabel;
  std::string label;           // UnknownLabel: the label that named no encoding
  std::uint64_t position = 0;  // NotUtf8: length of the longest valid UTF-8 prefix

  std::string message() const;
};

// With no label the options come back unchanged; a known label is stored as
// written; an unknown one is refused.
std::expected<DecodeOptions, SourceDecodeError> set_encoding_label(
    DecodeOptions options, std::optional<std::string_view> label);

// Label, else byte-order mark, else the sniffer's declaration, else strict
// UTF-8.
std::expected<DecodedSource, SourceDecodeError> decode_source_text(
    const DecodeOptions& options, std::optional<std::string_view> name, std::string_view bytes);
// The text as `decode_source_text` gives it, or none when that is the bytes
// as they stand (strict UTF-8, no mark): the caller then keeps them. With `mapping`, the
// bytes are a file's read-only mapping, whose last pages the check gives back behind it.
std::expected<std::optional<DecodedSource>, SourceDecodeError> decode_unless_plain(
    const DecodeOptions& options, std::optional<std::string_view> name, std::string_view bytes,
    bool mapping = false);
// The same, keeping the bytes themselves as the text when they are already plain UTF-8.
std::expected<DecodedSource, SourceDecodeError> decode_owned_source_text(
    const DecodeOptions& options, std::optional<std::string_view> name, std::string bytes);

// Decodes all of `bytes`, removing only this encoding's own byte-order mark;
// each malformed sequence becomes one U+FFFD and counts once. Never fails.
DecodedSource decode_with_encoding(std::string_view bytes, const Encoding& encoding,
                                   EncodingChoice chosen_by);

// Whether the bytes are valid UTF-8 as they stand.
bool is_utf8(std::string_view bytes);

// The text of `bytes` in the encoding `label` names, or nothing for an
// unknown label.
std::optional<std::string> decode_with_label(std::string_view bytes, std::string_view label);

// The label of a leading XML declaration's encoding pseudo-attribute.
std::optional<std::string> sniff_xml_declaration(std::string_view bytes);

// The label an HTML document declares: in a leading XML declaration, else in
// a meta element's charset or http-equiv content type within the first 1024
// bytes (found lower-cased). The label is not checked against known ones.
std::optional<std::string> sniff_html_charset(std::string_view bytes);

// The label of a Windows code page number, as the Encoding Standard names
// it; the DOS code pages and every page without a mapping give the ANSI
// default, windows-1252.
std::string code_page_label(std::uint32_t page);

// The label of the code page an RTF document declares within its first 512
// bytes (\ansicpg N, else \mac, \ansi or \pc); none when it declares
// nothing or a code page the Encoding Standard does not know.
std::optional<std::string> sniff_rtf_codepage(std::string_view bytes);

}  // namespace tolvo
