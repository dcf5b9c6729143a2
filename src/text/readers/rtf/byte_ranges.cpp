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

// How many bytes at the start of `bytes` make one character of a double-byte
// encoding (GB18030 has four-byte ones too); 0 when they make none.
std::size_t character_length(std::string_view bytes, const Encoding& encoding) {
    for (const std::size_t length : {std::size_t{2}, std::size_t{4}}) {
        if (bytes.size() < length || (length == 4 && encoding.kind != DecoderKind::Gb18030)) return 0;
        const DecodedSource decoded = decode_with_encoding(bytes.substr(0, length), encoding, EncodingChoice::Declared);
        // One character of one to four bytes in UTF-8, none of them ASCII.
        if (decoded.replaced == 0 && !decoded.text.empty() && decoded.text.size() <= 4 &&
            static_cast<unsigned char>(decoded.text[0]) >= 0x80)
            return length;
    }
    return 0;
}

}  // namespace

void append_ranged_bytes(std::string& out, std::string_view run, const RangeEncodings& encodings, bool high_declared) {
    if (run.starts_with("\xEF\xBB\xBF") || run.starts_with("\xFF\xFE") || run.starts_with("\xFE\xFF")) {
        append_byte_run(out, run, *encodings.high);
        return;
    }
    const bool pairs = !high_declared && is_double_byte(*encodings.double_byte);
    // Neighbouring bytes of one encoding are decoded together.
    const Encoding* current = nullptr;
    std::size_t start = 0;
    for (std::size_t at = 0; at < run.size();) {
        const auto byte = static_cast<unsigned char>(run[at]);
        const Encoding* encoding = encodings.high;
        std::size_t length = byte >= 0x80 && pairs ? character_length(run.substr(at), *encodings.double_byte) : 0;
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
