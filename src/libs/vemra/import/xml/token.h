// The flat tokens that the XML-based importers walk: start tags, end tags and
// runs of character data, in document order, with no tree and no checks of
// well-formedness. Converters index into one token list by position.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvo::vemra {

struct XmlAttribute {
    std::string name;   // ASCII letters lower-cased
    std::string value;  // references decoded
    bool operator==(const XmlAttribute&) const = default;
};

// A start tag; `self_closing` when it ended with "/>". The name keeps its
// namespace prefix and its case; attributes keep document order and repeats.
struct XmlOpen {
    std::string name;
    std::vector<XmlAttribute> attrs;
    bool self_closing = false;
    bool operator==(const XmlOpen&) const = default;
};

struct XmlClose {
    std::string name;
    bool operator==(const XmlClose&) const = default;
};

// Raw character data: references are not decoded, and the "&" of a CDATA
// section is stored as "&amp;" so that decoding gives the section back.
struct XmlText {
    std::string text;
    bool operator==(const XmlText&) const = default;
};

using XmlToken = std::variant<XmlOpen, XmlClose, XmlText>;

// The form messages quote a token in: Open { name: "hi", attrs: [("rend",
// "it")], self_closing: false }, Close("hi"), Text("a\n").
std::string xml_token_debug(const XmlToken& token);

// The value of the first attribute whose name is exactly `name`.
std::optional<std::string_view> xml_attr(const std::vector<XmlAttribute>& attrs, std::string_view name);

}  // namespace tolvo::vemra
