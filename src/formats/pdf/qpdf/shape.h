// What an object's own bytes say that the object reader forgets: the order
// of each dictionary's keys (the reader keeps them sorted) and which entries
// it drops because their value is null or a reference to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class InputSource;

namespace tolvo::pdf {

struct Shape {
    enum class Kind : std::uint8_t { Other, Null, Reference, Array, Dictionary };
    Kind kind = Kind::Other;
    std::vector<std::string> keys;  // a dictionary's keys with their "/", first occurrence first
    std::vector<Shape> items;       // a dictionary's values (in `keys` order) or an array's elements
};

// Deeper nesting than the object reader accepts leaves the object's shape
// unknown rather than growing the stack.
inline constexpr std::size_t kMaxShapeDepth = 500;

// The shape of the object written at `offset`: after its "N G obj" header
// when `numbered`, else the bare object (a member of an object stream, a
// trailer). None when the bytes there do not tokenise as one object.
std::optional<Shape> read_shape(const std::shared_ptr<InputSource>& input, std::int64_t offset, bool numbered);

// The (object number, offset) pairs that begin a decoded object stream, at
// most `count` of them, up to the first token that is not an integer.
std::vector<std::pair<int, std::int64_t>> object_stream_offsets(const std::shared_ptr<InputSource>& input,
                                                                std::int64_t count);

// The shape of the trailer that the last "startxref" of `file` leads to,
// from an xref table's "trailer" or a cross-reference stream's dictionary.
std::optional<Shape> read_trailer_shape(const std::shared_ptr<InputSource>& input, std::string_view file);

}  // namespace tolvo::pdf
