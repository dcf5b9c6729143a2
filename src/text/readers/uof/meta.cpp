// The metadata pass: the elements of the metadata block as the document's
// metadata, known names under their own keys, any other under its name.
#include <array>
#include <string>
#include <unordered_set>

#include "core/text/white_space.h"
#include "text/readers/uof/parts.h"

namespace tolvo::uof {

namespace {

using xml::EventKind;

struct KeyOf {
    std::string_view element;
    std::string_view key;
};

constexpr std::array<KeyOf, 9> kKeys{{
    {"标题", "title"},
    {"主题", "subject"},
    {"摘要", "description"},
    {"创建者", "creator"},
    {"语言", "language"},
    {"关键字", "keyword"},
    {"创建日期", "created"},
    {"编辑时间", "modified"},
    {"最后作者", "last-author"},
}};

std::string_view key_of(std::string_view element) {
    for (const KeyOf& k : kKeys)
        if (k.element == element) return k.key;
    return element;
}

// Pieces between ";" and ",", trimmed; the first of equal pieces stays.
// `seen` holds the pieces kept so far, so a long list is not compared
// piece by piece against all before it.
void split_keywords(DocumentMeta& meta, std::unordered_set<std::string>& seen, std::string_view text) {
    while (true) {
        const std::size_t cut = text.find_first_of(";,");
        std::string piece(trim_white_space(text.substr(0, cut)));
        if (!piece.empty() && seen.insert(piece).second) meta.keywords.push_back(std::move(piece));
        if (cut == std::string_view::npos) return;
        text.remove_prefix(cut + 1);
    }
}

void take(DocumentMeta& meta, std::unordered_set<std::string>& seen, std::string_view element,
          std::string_view text) {
    const std::string_view key = key_of(element);
    meta.set(key, text);
    const std::string value(text);
    if (key == "title") meta.title = value;
    else if (key == "subject" && !meta.category) meta.category = value;
    else if (key == "description") meta.description = value;
    else if (key == "creator") meta.author = value;
    else if (key == "keyword") split_keywords(meta, seen, text);
    else if (key == "created") meta.published = Value::make_text(value);
    else if (key == "modified") meta.modified = Value::make_text(value);
}

}  // namespace

std::expected<DocumentMeta, UofError> read_uof_metadata(std::string_view text) {
    Reader reader(text, xml::References::Lenient);
    DocumentMeta meta;
    std::unordered_set<std::string> seen;
    bool inside = false;
    std::optional<std::string> current;
    xml::Event e;
    for (;;) {
        if (!reader.next(e)) return std::unexpected(xml_error(reader, "metadata"));
        if (e.kind == EventKind::End) return meta;
        if (e.kind == EventKind::StartTag) {
            const std::string_view n = xml::local_name(e.name);
            if (n == "元数据") inside = true;
            else if (inside) current = std::string(n);
            else if (n == "文字处理" || n == "主体") return meta;
        } else if (e.kind == EventKind::EndTag) {
            if (xml::local_name(e.name) == "元数据") return meta;
            current.reset();
        } else if (e.kind == EventKind::Text && inside && current) {
            const std::string_view trimmed = trim_white_space(e.text);
            if (!trimmed.empty()) take(meta, seen, *current, trimmed);
        }
    }
}

}  // namespace tolvo::uof
