// Scalar items as values: integers, floats, strings, byte strings, the
// bignums that fit the integer range, and the dates of tags 0 and 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/cbor/decoder.h"
#include "formats/cbor/tree.h"

namespace tolvo::cbor {

// The tags passed on the way to an item, outermost first.
struct TagChain {
    std::uint32_t count = 0;
    std::uint64_t outer = 0;
    std::uint64_t inner = 0;
    std::uint64_t before_inner = 0;

    void push(std::uint64_t tag);
    // Forgets the innermost tag, which the item has consumed.
    void pop();
};

struct Scalar {
    Value value;
    CborNodeKind kind = CborNodeKind::Null;
    TagChain tags;  // the tags left over the item's reading
};

// Follows the tags that start at `first` to the first other header; `depth`
// counts the levels open around `first`, and each tag is one more. A break
// where an item belongs is malformed.
Decoded<Header> through_tags(Reader& reader, Header first, TagChain& tags, std::uint32_t depth);

// Reads the body of the scalar whose header was just read, under `tags`.
Decoded<Scalar> read_scalar(Reader& reader, const TagChain& tags, const Header& h);

// The name of a map entry's node from its key item, which starts at
// `first`; tags, arrays and maps give "?".
Decoded<std::string> key_text(Reader& reader, const Header& first, std::uint32_t depth);

}  // namespace tolvo::cbor
