#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "libs/sertalo/embedded.h"
#include "libs/sertalo/tailoring.h"

namespace tolvo::sertalo {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

const RegistryRow* find_row(std::string_view tag) {
    const auto rows = embedded_registry();
    const auto it = std::lower_bound(rows.begin(), rows.end(), tag, [](const RegistryRow& row, std::string_view t) {
        return std::string_view(row.tag) < t;
    });
    if (it != rows.end() && std::string_view(it->tag) == tag) return &*it;
    for (const RegistryRow& row : rows)
        if (equal_ascii_folded(row.tag, tag)) return &row;
    return nullptr;
}

EmbeddedTailoring answer(const RegistryRow& row) {
    const std::string_view target = row.target;
    if (target.empty()) return {EmbeddedTailoring::Kind::Root, TailoringForm::Text, {}, {}};
    if (target == "!") return {EmbeddedTailoring::Kind::NotSupported, TailoringForm::Text, {}, {}};
    for (const EmbeddedFile& file : embedded_files()) {
        if (target != file.name) continue;
        const bool json = target.ends_with(".json");
        return {EmbeddedTailoring::Kind::File, json ? TailoringForm::Json : TailoringForm::Text, file.name,
                std::string_view(reinterpret_cast<const char*>(file.begin),
                                 static_cast<std::size_t>(file.end - file.begin))};
    }
    throw std::logic_error("registry names an unembedded file");
}

}  // namespace

std::optional<EmbeddedTailoring> lookup_embedded_tailoring(std::string_view tag) {
    for (;;) {
        if (const RegistryRow* row = find_row(tag)) return answer(*row);
        const std::size_t dash = tag.rfind('-');
        if (dash == std::string_view::npos) return std::nullopt;
        tag = tag.substr(0, dash);
    }
}

}  // namespace tolvo::sertalo
