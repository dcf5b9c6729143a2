// The XML pull reader: one pass over a contiguous UTF-8 text, one event at a time, with views
// into the text and no allocation per event.
//
// End tags must match their start tags, duplicate attributes are refused, text is not trimmed,
// a self-closing tag is one event, comments are not validated, and references in character
// data come as events of their own. The XML declaration, processing instructions, comments and
// the DOCTYPE with its internal subset are passed over: the entities the subset declares are
// expanded before (core/text/xml_entities.h), and none is fetched. A leading byte-order mark is
// skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interrupt/interrupt.h"
#include "core/text/xml_entities.h"
#include "core/text/utf8.h"

namespace tolvo::xml {

enum class EventKind : std::uint8_t {
    StartTag,   // `name`; the attributes in `Reader::attributes()`
    EmptyTag,   // `<a/>`: as StartTag, with no end tag to follow
    EndTag,     // `name`, already matched against its start tag
    Text,       // `text`: raw character data holding no reference and no markup
    CData,      // `text`: the section's content as written
    Reference,  // `name` for an entity reference, else `code_point` of a character reference;
                // a lenient reader's reference naming no character has neither
    End,        // the end of the input (open elements are the caller's to report)
};

struct Event {
    EventKind kind = EventKind::End;
    std::string_view name;
    std::string_view text;
    std::uint32_t code_point = 0;  // Reference: non-zero for a character reference
    std::size_t at = 0;            // byte offset of the event in the text
};

struct Attribute {
    std::string_view name;
    std::string_view raw_value;  // between the quotes, references not yet replaced
    std::size_t at = 0;          // byte offset of the name
};

// A reading failure: the message and its place, line from 1, column counted in bytes from the
// start of the line (0 before the first byte).
struct XmlSyntaxError {
    std::string message;
    std::uint64_t line = 1;
    std::uint64_t column = 0;

    // "<message> at line <line> column <column>".
    std::string text() const;
};

// The failure at a byte offset of `text`.
XmlSyntaxError located_failure(std::string message, std::string_view text, std::size_t at);

// What a character reference that names no character is: a reading failure, or (for the
// document readers, whose writers are not always careful) a reference that stands for nothing.
// Lenient references also take a "+" before the number; "&#;" and "&#xZZ;" name nothing.
enum class References : std::uint8_t { Strict, Lenient };

class Reader {
public:
    explicit Reader(std::string_view text, References references = References::Strict);

    // The next event; false on a reading failure, which `error()` then describes.
    bool next(Event& event);
    const std::vector<Attribute>& attributes() const { return attributes_; }
    // Elements open now, innermost last.
    std::size_t depth() const { return open_.size(); }
    std::string_view innermost_open() const { return open_.empty() ? std::string_view() : open_.back(); }

    const XmlSyntaxError& error() const { return error_; }
    // Records a failure of the caller's at a byte offset of the text, in the reader's form.
    void fail(std::string message, std::size_t at);
    // The text read is the expansion of `written`: failures are placed in `written`.
    void place_failures_in(std::string_view written, const XmlExpandedText& expansion) {
        written_ = written;
        expansion_ = &expansion;
    }

private:
    // 1 when an event was produced, 0 when markup was passed over, -1 on a failure.
    int markup(Event& event);
    bool start_tag(Event& event);
    bool end_tag(Event& event);
    bool reference(Event& event);
    bool skip_until(std::string_view terminator, std::size_t from, std::string_view what);
    bool skip_doctype();
    bool check_duplicates();

    std::string_view text_;
    std::string_view written_;
    const XmlExpandedText* expansion_ = nullptr;
    References references_;
    std::size_t pos_ = 0;      // past the end once a failure was recorded
    std::size_t next_lt_ = 0;  // the next '<' at or after pos_, when greater than pos_
    bool checked_ = false;     // the text was checked to be UTF-8
    std::vector<std::string_view> open_;
    std::vector<Attribute> attributes_;
    std::vector<std::string_view> sorted_names_;
    XmlSyntaxError error_;
    InterruptTicker ticker_;
};

// The character of a predefined entity (lt, gt, amp, apos, quot), if the name is one.
std::optional<char> predefined_entity(std::string_view name);

// Appends character data with its line ends made LF: CR LF, CR NEL, a lone CR, NEL and LINE
// SEPARATOR each become one LF.
void append_normalised_text(std::string& out, std::string_view raw);

// Appends an attribute value with its predefined entity and character references replaced;
// white space and line ends stay as written. On a reference it cannot replace it gives the
// offset of that reference within `raw` and the message, and `out` holds a partial value.
struct ValueFailure {
    std::size_t at = 0;
    std::string message;
};
std::optional<ValueFailure> append_attribute_value(std::string& out, std::string_view raw);

}  // namespace tolvo::xml
