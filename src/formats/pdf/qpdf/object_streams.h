// The shapes of the objects kept inside object streams, read from each
// stream's decoded data before the object reader decodes it for itself.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <unordered_map>

#include "formats/pdf/qpdf/qpdf.h"
#include "formats/pdf/qpdf/shape.h"

namespace tolvo::pdf {

// An object stream is refused when its data decodes to more than this.
inline constexpr std::uint64_t kObjectStreamLimit = 268435456;

// (object number, generation) as one key.
inline std::uint64_t object_key(QPDFObjGen id) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.getObj())) << 32) |
           static_cast<std::uint32_t>(id.getGen());
}

// The shape of every object the table places in an object stream, by
// `object_key`; the error names a stream that decodes past the limit.
std::expected<std::unordered_map<std::uint64_t, Shape>, std::string> compressed_shapes(
    QPDF& reader, const std::map<QPDFObjGen, QPDFXRefEntry>& table);

}  // namespace tolvo::pdf
