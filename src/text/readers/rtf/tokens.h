// The tokens of an RTF document, made on demand from its bytes, and how
// encoded bytes become text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/encoding/encoding.h"

namespace tolvo::rtf {

struct RtfToken {
    enum class Kind : std::uint8_t { End, GroupOpen, GroupClose, ControlWord, ControlSymbol, Byte, Text };
    Kind kind = Kind::End;
    std::string_view text;             // a control word's name, or a run of plain ASCII
    std::optional<std::int32_t> param;  // a control word's parameter
    std::uint8_t value = 0;             // a control symbol's byte, or a Byte's value

    bool is_word(std::string_view name) const { return kind == Kind::ControlWord && text == name; }
};

// A pull tokenizer over the document's bytes, with one token of lookahead.
// Texts are views into the bytes, which must outlive the tokenizer.
class RtfTokenizer {
public:
    explicit RtfTokenizer(std::string_view bytes) : bytes_(bytes) {}

    const RtfToken& peek();
    RtfToken next();
    bool at_end() { return peek().kind == RtfToken::Kind::End; }

private:
    RtfToken scan();
    bool control(RtfToken& token);
    void control_word(RtfToken& token);

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::optional<RtfToken> ahead_;
};

// The encoding the document declares, windows-1252 when it declares none.
const Encoding& rtf_document_encoding(std::string_view bytes);

// A run of bytes as text: a leading byte-order mark picks its own encoding
// and is removed; otherwise the document's applies.
void append_byte_run(std::string& out, std::string_view run, const Encoding& encoding);

// The kind of characters a run declares ("\loch", "\hich", "\dbch"): low
// ANSI, high ANSI or double-byte text, each with an associated font of its own.
enum class CharRange : std::uint8_t { Low, High, Double };

// Whether the encoding has characters of two bytes (or more).
bool is_double_byte(const Encoding& encoding);

// The encodings of the fonts of the three kinds of characters a run may hold.
struct RangeEncodings {
    const Encoding* low;          // bytes below 0x80
    const Encoding* high;         // single high-ANSI bytes
    const Encoding* double_byte;  // a lead byte and its trail byte
};

// A run of bytes as text, each byte in the font of its own kind: a byte below
// 0x80 is low ANSI; a byte above is the double-byte font's when that font's
// encoding reads it and the byte after it as one character, or, in a run
// that declared double-byte text, reads it alone as one (a Japanese
// half-width kana); else it is high ANSI. A run that declared high-ANSI text
// has no double-byte characters. So the kind said last does not decide
// alone, as Word writes all three fonts ahead of any text. A leading
// byte-order mark picks its own encoding.
void append_ranged_bytes(std::string& out, std::string_view run, const RangeEncodings& encodings,
                         std::optional<CharRange> declared);

// One byte as text in the document's encoding, with no byte-order mark.
void append_one_byte(std::string& out, std::uint8_t byte, const Encoding& encoding);

// The character of a "\u" parameter (negative ones count from 65536), or
// none for a value outside the code space.
std::optional<std::uint32_t> rtf_unicode_value(std::int32_t param);

inline bool is_high_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool is_low_surrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace tolvo::rtf
