// A saved website held in memory: built once from the saved pages of a
// folder or an archive, then answering the page-store contract from its lists
// and maps. Nothing in it changes after the build.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "web/store.h"

namespace tolvo {

// One saved file: its path relative to the site's folder and its decoded text.
struct SavedFile {
    std::string path;
    std::string text;
};

struct BuildOptions {
    std::string base;                     // the site's base address; empty to infer it
    std::optional<std::string> snapshot;  // when the copy was taken
};

// One kept link of a saved page.
struct LinkRecord {
    std::optional<std::int64_t> target;
    bool red = false;
};

class MemoryStore final : public PageStore {
public:
    static std::unique_ptr<MemoryStore> build(std::vector<SavedFile> files, const BuildOptions& options);

    const std::vector<SiteRecord>& sites() const override { return sites_; }
    const std::string& lowering() const override { return lowering_; }
    std::vector<std::int64_t> children(std::uint32_t site, PageContainer container,
                                       std::optional<std::int64_t> parent) const override;
    std::vector<std::int64_t> children_named(std::uint32_t site, PageContainer container,
                                             std::optional<std::int64_t> parent, std::string_view name) const override;
    std::vector<std::pair<std::int64_t, std::uint32_t>> descendants_of_kind(std::uint32_t site, PageContainer container,
                                                                            std::optional<std::int64_t> scope,
                                                                            PageKind kind) const override;
    std::optional<PageRecord> page_record(std::int64_t id) const override;
    std::vector<PageRecord> page_records(const std::vector<std::int64_t>& ids) const override;
    std::optional<std::string> page_html(std::int64_t id) const override;
    std::vector<std::int64_t> related(std::int64_t id, PageRelation relation, bool reverse) const override;
    std::optional<std::int64_t> page_by_url(std::string_view address) const override;

    const std::vector<LinkRecord>* outgoing_links(std::int64_t id) const;

private:
    friend class MemoryBuild;
    using IdLists = std::unordered_map<std::int64_t, std::vector<std::int64_t>>;

    const PageRecord* record(std::int64_t id) const;
    static const std::vector<std::int64_t>* find_list(const IdLists& lists, std::int64_t key);

    std::vector<SiteRecord> sites_;
    std::string lowering_;
    std::vector<PageRecord> pages_;  // the record of id n at n - 1
    std::unordered_map<std::int64_t, std::string> html_by_page_;
    // Per container, by parent id (0 for the top level).
    std::array<IdLists, 3> children_index_;
    std::unordered_map<std::int64_t, std::vector<LinkRecord>> outgoing_links_;
    IdLists backlinks_index_;
    IdLists term_members_;
    IdLists page_categories_;
    IdLists page_tags_;
    std::unordered_map<std::string, std::int64_t> url_index_;
};

}  // namespace tolvo
