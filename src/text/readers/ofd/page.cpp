// Numbers, boxes, entries and the text pieces of one page's content.
#include <algorithm>
#include <charconv>

#include "core/encoding/decoders.h"
#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/readers/ofd/parts.h"

namespace tolvo::ofd {

namespace {

using xml::EventKind;

OfdError message(std::string text) { return OfdError{OfdError::Kind::Message, std::move(text)}; }

struct PageState {
    std::optional<std::array<double, 4>> box;
    double x = 0;
    double y = 0;
    bool in_code = false;
    std::vector<std::string> stack;
};

void on_tag(PageState& s, OfdPageContent& page, const xml::TextRunReader& reader, std::string_view n) {
    if (n == "Template") {
        if (std::optional<std::string> id = ofd_attribute(reader, "TemplateID")) page.template_ids.push_back(std::move(*id));
    } else if (n == "TextObject") {
        const std::optional<std::string> boundary = ofd_attribute(reader, "Boundary");
        s.box = boundary ? ofd_parse_box(*boundary) : std::nullopt;
    } else if (n == "TextCode") {
        const std::optional<std::string> x = ofd_attribute(reader, "X");
        const std::optional<std::string> y = ofd_attribute(reader, "Y");
        s.x = x ? read_number(*x).value_or(0) : 0;
        s.y = y ? read_number(*y).value_or(0) : 0;
        s.in_code = true;
    }
}

void on_text(const PageState& s, OfdPageContent& page, std::string_view text, std::uint32_t number) {
    if (s.stack.empty()) return;
    const std::string& innermost = s.stack.back();
    if (innermost == "TextCode" && s.in_code && s.box) {
        if (trim_white_space(text).empty()) return;
        const auto& [bx, by, width, height] = *s.box;
        page.pieces.push_back(OfdTextPiece{std::string(text), by + s.y, bx + s.x, bx + width, by, by + height, number});
    } else if (innermost == "PhysicalBox" && std::find(s.stack.begin(), s.stack.end(), "Area") != s.stack.end()) {
        if (std::optional<std::array<double, 4>> box = ofd_parse_box(text)) page.size = std::pair{(*box)[2], (*box)[3]};
    }
}

}  // namespace

std::optional<double> read_number(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    // "nan(...)" reads as not-a-number too, but is no number of ours.
    if (text.find('(') != std::string_view::npos) return std::nullopt;
    double value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::array<double, 4>> ofd_parse_box(std::string_view text) {
    std::array<double, 4> out{};
    for (double& value : out) {
        text = trim_leading_white_space(text);
        std::size_t end = 0;
        while (end < text.size() && white_space_prefix(text.substr(end)) == 0) ++end;
        if (end == 0) return std::nullopt;
        std::optional<double> number = read_number(text.substr(0, end));
        if (!number) return std::nullopt;
        value = *number;
        text.remove_prefix(end);
    }
    return out;
}

std::string ofd_resolve_path(std::string_view base, std::string_view path) {
    path = trim_white_space(path);
    if (path.starts_with('/')) return std::string(path.substr(1));
    if (path.starts_with("./")) path.remove_prefix(2);
    if (base.empty()) return std::string(path);
    return std::string(base) + "/" + std::string(path);
}

std::optional<std::string> ofd_attribute(const xml::TextRunReader& reader, std::string_view local) {
    return xml::local_attribute_value(reader.attributes(), local);
}

std::expected<std::optional<std::string>, OfdError> ofd_read_entry(DocumentPackage& package, std::string_view name) {
    std::expected<std::optional<std::string>, PackageReadError> data = package.bytes(name);
    if (!data) return std::unexpected(message(std::string(name) + ": " + data.error().message));
    if (!*data) return std::nullopt;
    const std::size_t valid = encoding_detail::valid_utf8_prefix(**data);
    if (valid != (*data)->size())
        return std::unexpected(message(std::string(name) + ": not valid UTF-8 at byte " + std::to_string(valid)));
    return std::move(*data);
}

std::expected<OfdPageContent, OfdError> ofd_read_page(std::string_view text, std::uint32_t number) {
    xml::TextRunReader reader(text, xml::References::Lenient);
    OfdPageContent page;
    PageState s;
    xml::Event e;
    for (;;) {
        if (!reader.next(e)) return std::unexpected(message("page " + std::to_string(number) + ": " + reader.error().text()));
        if (e.kind == EventKind::End) return page;
        if (e.kind == EventKind::StartTag || e.kind == EventKind::EmptyTag) {
            const std::string_view n = xml::local_name(e.name);
            on_tag(s, page, reader, n);
            if (e.kind == EventKind::StartTag) s.stack.emplace_back(n);
        } else if (e.kind == EventKind::EndTag) {
            const std::string_view n = xml::local_name(e.name);
            if (n == "TextObject") s.box.reset();
            else if (n == "TextCode") s.in_code = false;
            if (!s.stack.empty()) s.stack.pop_back();
        } else if (e.kind == EventKind::Text) {
            on_text(s, page, e.text, number);
        }
    }
}

}  // namespace tolvo::ofd
