// Reading HWPX parts: local names, text nodes and skipped elements.
#include "formats/xml/helpers.h"
#include "text/readers/hwpx/hwpx.h"

namespace tolvo::hwp {

bool HwpxCursor::pull() {
    if (held_) {
        held_ = false;
        return true;
    }
    return reader_.next(event_);
}

bool HwpxCursor::next(Node& node) {
    node.text.clear();
    bool in_text = false;
    while (true) {
        if (!pull()) return false;
        if (event_.kind == xml::EventKind::Text) {
            xml::append_normalised_text(node.text, event_.text);
            in_text = true;
            continue;
        }
        if (event_.kind == xml::EventKind::Reference) {
            xml::append_reference(node.text, event_);
            in_text = true;
            continue;
        }
        if (in_text) {
            held_ = true;
            node.kind = Kind::Text;
            return true;
        }
        switch (event_.kind) {
            case xml::EventKind::StartTag: node.kind = Kind::Start; break;
            case xml::EventKind::EmptyTag: node.kind = Kind::Empty; break;
            case xml::EventKind::EndTag: node.kind = Kind::EndTag; break;
            case xml::EventKind::End: node.kind = Kind::End; break;
            default: continue;
        }
        node.name = xml::local_name(event_.name);
        return true;
    }
}

std::optional<std::string> HwpxCursor::attribute(std::string_view name) const {
    return xml::local_attribute_value(reader_.attributes(), name);
}

bool skip_element(HwpxCursor& cursor, std::string_view name) {
    const std::string wanted(name);
    std::size_t depth = 1;
    HwpxCursor::Node node;
    while (cursor.next(node)) {
        if (node.kind == HwpxCursor::Kind::End) return true;
        if (node.name != wanted) continue;
        if (node.kind == HwpxCursor::Kind::Start) ++depth;
        else if (node.kind == HwpxCursor::Kind::EndTag && --depth == 0) return true;
    }
    return false;
}

std::optional<std::uint64_t> hwpx_unsigned(std::string_view text, std::uint64_t max) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace tolvo::hwp
