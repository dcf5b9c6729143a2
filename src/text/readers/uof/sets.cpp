// The sets pass: from the part before the body, the outline level of each
// paragraph style, which numberings are bulleted, link targets and
// bookmark names by region.
#include <algorithm>

#include "text/readers/uof/parts.h"

namespace tolvo::uof {

namespace {

using xml::EventKind;

struct SetsState {
    std::vector<std::string> stack;
    std::optional<std::string> style;
    std::optional<std::string> numbering;
    bool first_level_seen = false;
    std::optional<std::string> bookmark;
};

// Answers false when the body starts.
bool on_tag(SetsState& s, UofSets& sets, const Reader& reader, std::string_view n) {
    if (n == "主体") return false;
    if (n == "段落式样") {
        s.style = uof_attribute(reader, "标识符");
    } else if (n == "自动编号") {
        s.numbering = uof_attribute(reader, "标识符");
        s.first_level_seen = false;
    } else if (n == "级别") {
        if (s.numbering && !s.first_level_seen) {
            sets.numbering_bullets.emplace(*s.numbering, false);
            s.first_level_seen = true;
        }
    } else if (n == "项目符号") {
        if (s.numbering && std::count(s.stack.begin(), s.stack.end(), "级别") == 1)
            sets.numbering_bullets[*s.numbering] = true;
    } else if (n == "超级链接") {
        std::optional<std::string> source = uof_attribute(reader, "链源");
        std::optional<std::string> target = uof_attribute(reader, "链宿");
        if (source && target) sets.link_targets[*source] = std::move(*target);
    } else if (n == "书签") {
        s.bookmark = uof_attribute(reader, "名称");
    } else if (n == "文本位置") {
        std::optional<std::string> region = uof_attribute(reader, "区域引用");
        if (region && s.bookmark) sets.bookmark_names[*region] = *s.bookmark;
    }
    return true;
}

}  // namespace

std::expected<UofSets, UofError> read_uof_sets(std::string_view text) {
    Reader reader(text, xml::References::Lenient);
    UofSets sets;
    SetsState s;
    xml::Event e;
    for (;;) {
        if (!reader.next(e)) return std::unexpected(xml_error(reader, "sets"));
        switch (e.kind) {
        case EventKind::End:
            return sets;
        case EventKind::StartTag:
        case EventKind::EmptyTag: {
            const std::string_view n = xml::local_name(e.name);
            if (!on_tag(s, sets, reader, n)) return sets;
            if (e.kind == EventKind::StartTag) s.stack.emplace_back(n);
            break;
        }
        case EventKind::EndTag: {
            const std::string_view n = xml::local_name(e.name);
            if (n == "书签") s.bookmark.reset();
            else if (n == "段落式样") s.style.reset();
            else if (n == "自动编号") s.numbering.reset();
            if (!s.stack.empty()) s.stack.pop_back();
            break;
        }
        case EventKind::Text:
            if (!s.stack.empty() && s.stack.back() == "大纲级别" && s.style &&
                std::find(s.stack.begin(), s.stack.end(), "段落式样") != s.stack.end()) {
                if (std::optional<std::uint8_t> level = read_level(e.text)) sets.style_levels[*s.style] = *level;
            }
            break;
        default:
            break;
        }
    }
}

}  // namespace tolvo::uof
