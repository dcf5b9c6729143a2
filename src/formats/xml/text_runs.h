// Pull events with character data taken as whole runs: the text between two
// pieces of markup, references resolved inside it, line ends made LF.
#pragma once

#include <string>

#include "formats/xml/reader.h"

namespace tolvo::xml {

class TextRunReader {
public:
    explicit TextRunReader(std::string_view text, References references = References::Strict)
        : reader_(text, references), text_(text) {}

    // As `Reader::next`, but a run of text and reference events that touch
    // comes as one Text event whose `text` is the resolved run (valid until
    // the next call). Predefined entities and character references give
    // their characters; any other entity gives nothing.
    bool next(Event& event);
    const std::vector<Attribute>& attributes() const { return reader_.attributes(); }
    const XmlSyntaxError& error() const { return reader_.error(); }

private:
    std::size_t end_of(const Event& event) const;

    Reader reader_;
    std::string_view text_;
    std::string run_;
    Event pending_;
    bool has_pending_ = false;
    bool failed_ = false;
};

}  // namespace tolvo::xml
