// The HWPX header: what each paragraph-property definition says about
// headings and lists, and where each numbering starts.
#include "core/text/white_space.h"
#include "text/readers/hwpx/hwpx.h"

namespace tolvo::hwp {

namespace {

std::uint8_t head_kind_of(const std::optional<std::string>& type) {
    if (type == "OUTLINE") return 1;
    if (type == "NUMBER") return 2;
    if (type == "BULLET") return 3;
    return 0;
}

std::optional<std::uint64_t> hwpx_header_number(const std::optional<std::string>& text, std::uint64_t max) {
    if (!text) return std::nullopt;
    return hwpx_unsigned(*text, max);
}

// The start of a numbering: 2 or more as written, else 1 (negative values,
// 0, 1, absent or unreadable all start at 1).
std::uint64_t numbering_start(const std::optional<std::string>& text) {
    if (!text) return 1;
    const std::optional<std::uint64_t> value = hwpx_unsigned(*text, INT64_MAX);
    return value && *value >= 2 ? *value : 1;
}

}  // namespace

std::expected<HeaderMaps, HwpxError> read_hwpx_header(std::string_view text) {
    HeaderMaps maps;
    if (trim_white_space(text).empty()) return maps;
    HwpxCursor cursor(text);
    HwpxCursor::Node node;
    std::optional<std::string> current;
    while (true) {
        if (!cursor.next(node)) return std::unexpected(HwpxError{HwpxError::Kind::Xml, "header.xml", cursor.error_text()});
        if (node.kind == HwpxCursor::Kind::End) return maps;
        if (node.kind == HwpxCursor::Kind::EndTag) {
            if (node.name == "paraPr") current.reset();
            continue;
        }
        if (node.kind != HwpxCursor::Kind::Start && node.kind != HwpxCursor::Kind::Empty) continue;
        if (node.name == "numbering") {
            const std::optional<std::uint64_t> id = hwpx_header_number(cursor.attribute("id"), UINT32_MAX);
            if (id) maps.numbering_starts[static_cast<std::uint32_t>(*id)] = numbering_start(cursor.attribute("start"));
        } else if (node.name == "paraPr") {
            if (std::optional<std::string> id = cursor.attribute("id")) {
                maps.para_styles[*id] = ParaStyle{0, 0, 0};
                current = std::move(id);
            }
        } else if (node.name == "heading" && current) {
            ParaStyle& style = maps.para_styles[*current];
            style.head_kind = head_kind_of(cursor.attribute("type"));
            style.level = static_cast<std::uint8_t>(hwpx_header_number(cursor.attribute("level"), 255).value_or(0));
            style.list_id = static_cast<std::uint32_t>(hwpx_header_number(cursor.attribute("idRef"), UINT32_MAX).value_or(0));
        }
    }
}

ParaStyle para_style_of(const HeaderMaps& maps, const std::optional<std::string>& id) {
    if (id) {
        const auto found = maps.para_styles.find(*id);
        if (found != maps.para_styles.end()) return found->second;
    }
    return ParaStyle{0, 0, kNoStyle};
}

}  // namespace tolvo::hwp
