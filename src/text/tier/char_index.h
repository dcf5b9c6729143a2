// Byte offsets into a UTF-8 text turned into counts of characters (code
// points) in constant time per call: the count is kept at every 64th byte, so
// a position costs at most 63 bytes of counting, however long the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvo {

class CharIndex {
public:
    CharIndex() = default;
    explicit CharIndex(std::string_view text);

    // The characters of the text before byte `offset`. An offset past the
    // end or inside a character gives 0, as a position that names none.
    std::uint32_t position(std::string_view text, std::size_t offset) const;

private:
    std::vector<std::uint32_t> marks_;  // characters before byte 64 * k
};

}  // namespace tolvo
