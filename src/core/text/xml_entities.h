// The internal general entities that an XML text's DOCTYPE declares in its
// internal subset, expanded where the text refers to them, as a
// non-validating processor reads them: the XML reader and the XML-based
// document importers share this one reading.
//
// An entity's replacement text is its literal with the character references
// in it replaced; a reference to it in content or in an attribute value is
// replaced by that text, whose own references to declared entities are
// expanded in turn. Markup in a replacement text is left to the parser that
// reads the result. The first declaration of a name binds; parameter
// entities are not read, nor are the declarations after a reference to one;
// external entities are not fetched, and references to them stay as written,
// as do references to undeclared names, character references and the five
// predefined entities. Comments, CDATA sections and processing instructions
// are copied as written.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// Together the replacements may make the text longer by this many bytes at
// most, so that a small text cannot expand into gigabytes (the "billion
// laughs"), and references inside replacement texts nest this deep at most.
inline constexpr std::size_t kXmlEntityGrowthLimit = std::size_t{16} << 20;
inline constexpr std::size_t kXmlEntityDepthLimit = 32;

struct XmlExpandedText {
    std::string text;
    // A reference of the text as written and what stands for it in `text`.
    struct Replacement {
        std::size_t expanded_begin = 0;
        std::size_t expanded_end = 0;
        std::size_t written_begin = 0;
        std::size_t written_end = 0;
    };
    std::vector<Replacement> replacements;  // in text order

    // The offset in the text as written of the byte at `expanded`; inside a
    // replacement, the offset of its reference.
    std::size_t written_offset(std::size_t expanded) const;
};

// Why the entities could not be expanded, at a byte offset of the text as
// written (the outermost reference that led there).
struct XmlEntityFailure {
    std::string message;
    std::size_t at = 0;
};

// The expanded text; none when the text declares no internal general entity
// (nothing to replace, nothing copied). Fails on an entity that refers to
// itself, nesting past the depth limit, growth past the size limit, and a
// "<" that a replacement would bring into an attribute value.
std::expected<std::optional<XmlExpandedText>, XmlEntityFailure> expand_xml_entities(std::string_view text);

}  // namespace tolvo
