// Bytes decoded by the kind of character each one is.
#include "text/readers/rtf/tokens.h"

namespace tolvo::rtf {

bool is_double_byte(const Encoding& e) {
    return e.kind == DecoderKind::ShiftJis || e.kind == DecoderKind::Gb18030 || e.kind == DecoderKind::Big5 ||
           e.kind == DecoderKind::EucKr || e.kind == DecoderKind::EucJp;
}

namespace {

void append_decoded(std::string& out, std::string_view bytes, const Encoding& encoding) {
    out += decode_with_encoding(bytes, encoding, EncodingChoice::Declared).text;
}

// Whether the bytes read as one character, none of it ASCII.
bool one_character(std::string_view bytes, const Encoding& encoding) {
    const DecodedSource decoded = decode_with_encoding(bytes, encoding, EncodingChoice::Declared);
    // One to four bytes of UTF-8 are one character at most, as the first byte is not ASCII.
    return decoded.replaced == 0 && !decoded.text.empty() && decoded.text.size() <= 4 &&
           static_cast<unsigned char>(decoded.text[0]) >= 0x80;
}

// How many bytes at the start of `bytes` make one character of a double-byte
// encoding (GB18030 has four-byte ones too, Shift JIS one-byte kana, which
// count only with `single`); 0 when they make none.
std::size_t character_length(std::string_view bytes, const Encoding& encoding, bool single) {
    for (const std::size_t length : {std::size_t{2}, std::size_t{4}}) {
        if (length == 4 && encoding.kind != DecoderKind::Gb18030) break;
        if (bytes.size() >= length && one_character(bytes.substr(0, length), encoding)) return length;
    }
    return single && one_character(bytes.substr(0, 1), encoding) ? 1 : 0;
}

}  // namespace

void append_ranged_bytes(std::string& out, std::string_view run, const RangeEncodings& encodings,
                         std::optional<CharRange> declared) {
    if (run.starts_with("\xEF\xBB\xBF") || run.starts_with("\xFF\xFE") || run.starts_with("\xFE\xFF")) {
        append_byte_run(out, run, *encodings.high);
        return;
    }
    const bool pairs = declared != CharRange::High && is_double_byte(*encodings.double_byte);
    const bool single = declared == CharRange::Double;
    // Neighbouring bytes of one encoding are decoded together.
    const Encoding* current = nullptr;
    std::size_t start = 0;
    for (std::size_t at = 0; at < run.size();) {
        const auto byte = static_cast<unsigned char>(run[at]);
        const Encoding* encoding = encodings.high;
        std::size_t length = byte >= 0x80 && pairs ? character_length(run.substr(at), *encodings.double_byte, single) : 0;
        if (byte < 0x80) {
            encoding = encodings.low;
        } else if (length > 0) {
            encoding = encodings.double_byte;
        }
        if (encoding != current) {
            if (current) append_decoded(out, run.substr(start, at - start), *current);
            current = encoding;
            start = at;
        }
        at += length > 0 ? length : 1;
    }
    if (current) append_decoded(out, run.substr(start), *current);
}

}  // namespace tolvo::rtf
