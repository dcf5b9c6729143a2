// Decodes one CBOR item from its bytes straight into the node arena, in the
// plain form (every item a node) or the member-key form (maps and arrays as
// nodes, scalars as their fields and items).
#pragma once

#include <string_view>

#include "formats/cbor/decoder.h"
#include "formats/cbor/tree.h"

namespace tolvo::cbor {

// The tree of the first item; bytes after it are refused, since a sequence of
// items would otherwise lose all but its first.
Decoded<CborTree> build_tree(std::string_view bytes, bool json2);

}  // namespace tolvo::cbor
