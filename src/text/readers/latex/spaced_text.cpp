#include "text/readers/latex/spaced_text.h"

#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

bool is_ascii_blank(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

}  // namespace

std::string source_text(std::string_view bytes) { return utf8_text(code_points(bytes)); }

void SpacedText::keep_pending_blank() {
    if (blank_pending_) text_.push_back(' ');
    blank_pending_ = false;
}

void SpacedText::append_source(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if (is_ascii_blank(byte)) {
                blank();
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80 &&
                   !is_ascii_blank(static_cast<unsigned char>(bytes[end])))
                ++end;
            keep_pending_blank();
            text_.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        const char32_t cp = next_code_point(bytes, i);
        if (is_white_space(cp)) {
            blank();
            continue;
        }
        keep_pending_blank();
        append_utf8(text_, cp);
    }
}

void SpacedText::append_normalized(std::string&& text) {
    if (text.empty()) return;
    if (text_.empty()) {
        text_ = std::move(text);
        blank_pending_ = false;
        return;
    }
    keep_pending_blank();
    text_.append(text);
}

std::string SpacedText::take() {
    blank_pending_ = false;
    std::string out;
    out.swap(text_);
    return out;
}

}  // namespace tolvo
