// The metadata pairs of an HWPX package or an HWP 5 summary, and the
// display of both readers' errors.
#include <string>
#include <unordered_set>

#include "core/text/white_space.h"
#include "text/readers/hwpx/blocks.h"

namespace tolvo::hwp {

namespace {

void add_keywords(DocumentMeta& meta, std::string_view value, std::unordered_set<std::string>& seen) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ';' && value[i] != ',') continue;
        const std::string_view word = trim_white_space(value.substr(start, i - start));
        start = i + 1;
        if (word.empty() || !seen.emplace(word).second) continue;
        meta.keywords.emplace_back(word);
    }
}

}  // namespace

DocumentMeta meta_from_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    DocumentMeta meta;
    std::unordered_set<std::string> seen;
    for (const auto& [key, value] : pairs) {
        if (value.empty()) continue;
        meta.set(key, value);
        if (key == "title") meta.title = value;
        else if (key == "subject" || key == "description") {
            if (!meta.description) meta.description = value;
        } else if (key == "creator") meta.author = value;
        else if (key == "keyword" || key == "keywords") add_keywords(meta, value, seen);
        else if (key == "CreatedDate") meta.published = Value::make_text(value);
        else if (key == "ModifiedDate") meta.modified = Value::make_text(value);
    }
    return meta;
}

std::string HwpxError::display() const {
    switch (kind) {
        case Kind::Xml: return part + ": " + message;
        case Kind::Hwp5: return "not an HWP 5 document: " + message;
        case Kind::Zip:
        case Kind::Message: break;
    }
    return "not an HWPX package: " + message;
}

}  // namespace tolvo::hwp
