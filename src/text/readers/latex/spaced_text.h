// A text kept with its white space normalized as it grows: runs of Unicode
// white space are one blank and the text never starts with one, so taking
// it costs nothing however deeply the pieces were nested.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// A slice of source handed on as it stands (a target, a key, a label, a
// verbatim body), with U+FFFD for each ill-formed byte.
std::string source_text(std::string_view bytes);

class SpacedText {
public:
    // Appends source bytes; ill-formed UTF-8 becomes U+FFFD.
    void append_source(std::string_view bytes);
    // Appends a text already normalized (no blank at either end, no runs).
    void append_normalized(std::string&& text);
    void blank() { blank_pending_ = !text_.empty(); }
    bool empty() const { return text_.empty(); }
    std::string take();

private:
    void keep_pending_blank();

    std::string text_;
    bool blank_pending_ = false;
};

}  // namespace tolvo
