#include "web/store.h"

#include <array>

namespace tolvo {

namespace {

constexpr std::array<std::string_view, 3> kContainerWords{"pages", "categories", "tags"};
constexpr std::array<std::string_view, 5> kKindWords{"dir", "page", "category", "tag", "redirect"};

}  // namespace

std::string_view container_word(PageContainer container) { return kContainerWords[static_cast<std::size_t>(container)]; }

std::string_view page_kind_word(PageKind kind) { return kKindWords[static_cast<std::size_t>(kind)]; }

PageContainer container_from_store_word(std::string_view word) {
    if (word == "categories") return PageContainer::Categories;
    if (word == "tags") return PageContainer::Tags;
    return PageContainer::Pages;
}

std::optional<PageKind> kind_from_word(std::string_view word) {
    for (std::size_t k = 0; k < kKindWords.size(); ++k)
        if (word == kKindWords[k]) return static_cast<PageKind>(k);
    return std::nullopt;
}

PageKind page_kind_from_store_word(std::string_view word) { return kind_from_word(word).value_or(PageKind::Page); }

std::vector<PageRecord> PageStore::page_records(const std::vector<std::int64_t>& ids) const {
    std::vector<PageRecord> out;
    for (std::int64_t id : ids)
        if (std::optional<PageRecord> record = page_record(id)) out.push_back(std::move(*record));
    return out;
}

}  // namespace tolvo
