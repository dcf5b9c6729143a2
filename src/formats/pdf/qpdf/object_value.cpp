#include "formats/pdf/qpdf/object_value.h"

#include <charconv>

#include "core/encoding/encoding.h"
#include "formats/pdf/qpdf/qpdf.h"

namespace tolvo::pdf {

namespace {

std::string as_utf8(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default).text;
}

// Reals keep the double their text gives; the reader's own conversion goes
// through a narrower path.
double real_value(QPDFObjectHandle& object) {
    const std::string written = object.getRealValue();
    std::string_view text = written;
    if (text.starts_with('+')) text.remove_prefix(1);
    double out = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error == std::errc() && end == text.data() + text.size()) return out;
    return object.getNumericValue();
}

}  // namespace

std::string name_text(std::string_view name) {
    if (name.starts_with('/')) name.remove_prefix(1);
    return as_utf8(name);
}

std::string string_text(std::string_view bytes) {
    if (bytes.starts_with("\xFE\xFF")) {
        if (bytes.size() % 2 != 0) bytes.remove_suffix(1);
        return decode_with_encoding(bytes, utf16be_encoding(), EncodingChoice::Default).text;
    }
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::optional<Value> object_value(QPDFObjectHandle& object) {
    if (object.isNull()) return Value::null();
    if (object.isBool()) return Value::make_bool(object.getBoolValue());
    if (object.isInteger()) return Value::make_int(object.getIntValue());
    if (object.isReal()) return Value::make_float(real_value(object));
    if (object.isName()) return Value::make_text(name_text(object.getName()));
    if (object.isString()) return Value::make_text(string_text(object.getStringValue()));
    return std::nullopt;
}

}  // namespace tolvo::pdf
