#include "text/readers/latex/source_text.h"

#include "unicode/utf8_text.h"

namespace tolvo {

std::string latex_source_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        append_utf8(out, next_code_point(bytes, i));
    }
    return out;
}

}  // namespace tolvo
