// The few style facts the reader uses: outline levels, quotation styles,
// emphasis and fixed-pitch text styles, and which list levels are numbered.
#include <charconv>

#include "text/readers/odt/parts.h"

namespace tolvo::odt {

namespace {

// How many parent steps a style chain lookup follows.
constexpr int kParentSteps = 32;

bool is_bold(const std::optional<std::string>& weight) {
    if (!weight) return false;
    if (*weight == "bold") return true;
    std::string_view s = *weight;
    if (s.starts_with('+')) s.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() && value >= 600;
}

// The first style of the chain from `name` for which `has` answers, or none.
template <class Has>
const StyleInfo* find_in_chain(const std::unordered_map<std::string, StyleInfo>& map, const std::string& name, Has has) {
    const std::string* current = &name;
    for (int step = 0; step <= kParentSteps; ++step) {
        const auto found = map.find(*current);
        if (found == map.end()) return nullptr;
        if (has(found->second)) return &found->second;
        if (!found->second.parent) return nullptr;
        current = &*found->second.parent;
    }
    return nullptr;
}

}  // namespace

std::optional<std::uint8_t> OdtStyles::paragraph_outline_level(const std::string& name) const {
    const StyleInfo* s = find_in_chain(paragraph_styles, name, [](const StyleInfo& i) { return i.outline_level.has_value(); });
    return s ? s->outline_level : std::nullopt;
}

bool OdtStyles::paragraph_is_quotation(const std::string& name) const {
    return find_in_chain(paragraph_styles, name, [](const StyleInfo& i) { return i.quotation; }) != nullptr;
}

bool OdtStyles::style_is_code(const std::string& name) const {
    return find_in_chain(text_styles, name, [](const StyleInfo& i) { return i.code; }) != nullptr;
}

bool OdtStyles::style_is_emphasis(const std::string& name) const {
    return find_in_chain(text_styles, name, [](const StyleInfo& i) { return i.emphasis; }) != nullptr;
}

bool OdtStyles::list_level_ordered(const std::string& name, std::uint8_t level) const {
    const auto found = list_styles.find(name);
    if (found == list_styles.end()) return false;
    const auto at = found->second.find(level);
    return at != found->second.end() && at->second;
}

std::expected<void, OdtError> read_odt_styles(std::string_view text, std::string_view part, OdtStyles& styles) {
    xml::Reader reader(text, xml::References::Lenient);
    xml::Event e;
    std::optional<std::pair<std::string, std::string>> current;  // name, family
    std::optional<std::string> current_list;
    for (;;) {
        if (!reader.next(e)) return std::unexpected(xml_error(reader, part));
        if (e.kind == xml::EventKind::End) return {};
        const bool start = e.kind == xml::EventKind::StartTag;
        if (e.kind == xml::EventKind::EndTag) {
            if (e.name == "style:style") current.reset();
            else if (e.name == "text:list-style") current_list.reset();
            continue;
        }
        if (!start && e.kind != xml::EventKind::EmptyTag) continue;
        if (e.name == "style:style") {
            const std::string family = attr(reader, "style:family").value_or("");
            const std::string name = attr(reader, "style:name").value_or("");
            StyleInfo info{attr(reader, "style:parent-style-name"), small_number(attr(reader, "style:default-outline-level"))};
            if (family == "paragraph") {
                info.quotation = name == "Quotations" || attr(reader, "style:display-name") == "Quotations";
                styles.paragraph_styles[name] = std::move(info);
            } else if (family == "text") {
                styles.text_styles[name] = std::move(info);
            }
            if (start) current.emplace(name, family);
        } else if (e.name == "style:text-properties") {
            if (!current || current->second != "text") continue;
            const auto found = styles.text_styles.find(current->first);
            if (found == styles.text_styles.end()) continue;
            const std::optional<std::string> slant = attr(reader, "fo:font-style");
            const bool italic = slant == "italic" || slant == "oblique";
            if (italic || is_bold(attr(reader, "fo:font-weight"))) found->second.emphasis = true;
            if (attr(reader, "style:font-pitch") == "fixed") found->second.code = true;
        } else if (e.name == "text:list-style") {
            const std::string name = attr(reader, "style:name").value_or("");
            styles.list_styles[name];
            if (start) current_list = name;
        } else if (e.name == "text:list-level-style-number" || e.name == "text:list-level-style-bullet") {
            if (!current_list) continue;
            if (const std::optional<std::uint8_t> level = small_number(attr(reader, "text:level")))
                styles.list_styles[*current_list][*level] = e.name == "text:list-level-style-number";
        }
    }
}

}  // namespace tolvo::odt
