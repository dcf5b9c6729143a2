#include "text/readers/djvu/metadata.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "text/readers/djvu/sexp.h"

namespace tolvo::djvu {

namespace {

constexpr std::array<std::string_view, 6> kFirstKeys{"title", "author", "subject", "publisher", "year", "keywords"};

bool is_first_key(std::string_view key) {
    for (const std::string_view first : kFirstKeys)
        if (key == first) return true;
    return false;
}

}  // namespace

// The annotations are a list of forms; "(metadata (key "value") ...)" forms
// hold the pairs. A key given again takes its later value, as the decoder's
// own lookup answers it, and keeps its first place.
std::vector<std::pair<std::string, std::string>> document_metadata(miniexp_t annotations) {
    std::vector<std::pair<std::string, std::string>> seen;
    std::unordered_map<std::string_view, std::size_t> place;
    for (miniexp_t form = annotations; miniexp_consp(form); form = miniexp_cdr(form)) {
        const miniexp_t entry = miniexp_car(form);
        if (!miniexp_consp(entry) || symbol_of(miniexp_car(entry)) != "metadata") continue;
        for (miniexp_t item = miniexp_cdr(entry); miniexp_consp(item); item = miniexp_cdr(item)) {
            const miniexp_t pair = miniexp_car(item);
            if (!miniexp_consp(pair) || !miniexp_consp(miniexp_cdr(pair))) continue;
            const std::string_view key = symbol_of(miniexp_car(pair));
            const miniexp_t value = miniexp_car(miniexp_cdr(pair));
            if (key.empty() || !miniexp_stringp(value)) continue;
            const auto [at, added] = place.try_emplace(key, seen.size());
            if (added) {
                seen.emplace_back(std::string(key), std::string(string_of(value)));
            } else {
                seen[at->second].second = std::string(string_of(value));
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(seen.size());
    for (const std::string_view key : kFirstKeys)
        if (const auto found = place.find(key); found != place.end()) pairs.push_back(seen[found->second]);
    for (auto& pair : seen)
        if (!is_first_key(pair.first)) pairs.push_back(std::move(pair));
    return pairs;
}

}  // namespace tolvo::djvu
