#include "text/tier/char_index.h"

#include <algorithm>

namespace tolvo {
namespace {

constexpr std::size_t kStep = 64;

bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::uint32_t count_chars(std::string_view text, std::size_t from, std::size_t to) {
    std::uint32_t n = 0;
    for (std::size_t i = from; i < to; ++i) n += starts_char(text[i]) ? 1 : 0;
    return n;
}

}  // namespace

CharIndex::CharIndex(std::string_view text) {
    marks_.reserve(text.size() / kStep + 1);
    std::uint32_t before = 0;
    for (std::size_t at = 0; at <= text.size(); at += kStep) {
        marks_.push_back(before);
        before += count_chars(text, at, std::min(text.size(), at + kStep));
    }
}

std::uint32_t CharIndex::position(std::string_view text, std::size_t offset) const {
    if (offset == 0 || offset > text.size()) return 0;
    if (offset < text.size() && !starts_char(text[offset])) return 0;
    const std::size_t k = offset / kStep;
    if (k >= marks_.size()) return 0;
    return marks_[k] + count_chars(text, k * kStep, offset);
}

}  // namespace tolvo
