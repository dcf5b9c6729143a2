// The memory build: saved files become the records of the pages container,
// then category and tag records, the indexes, the links and their figures.
#include <algorithm>
#include <map>
#include <set>

#include "core/text/white_space.h"
#include "text/model/records.h"
#include "text/readers/html/html_text.h"
#include "web/addresses.h"
#include "web/db/analyze.h"
#include "web/memory/memory_store.h"
#include "web/memory/page_reading.h"

namespace tolvo {

namespace {

constexpr std::string_view kPlaceholderBase = "https://localhost/";
constexpr std::string_view kLowering = "tolvo-text-html 0.38.0";

std::string_view last_segment(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_saved_page(std::string_view path, std::string_view text) {
    if (has_page_extension(path)) return true;
    return !path.empty() && last_segment(path).find('.') == std::string_view::npos &&
           trim_leading_white_space(text).starts_with('<');
}

// Where the site's base path ends within P for a page saved under r; a cut
// counts only at the start of P or right after a "/", so a base never ends
// inside a segment.
std::optional<std::size_t> base_cut(std::string_view p, std::string_view r) {
    const auto cut_before = [&](std::string_view suffix) -> std::optional<std::size_t> {
        if (!p.ends_with(suffix)) return std::nullopt;
        const std::size_t c = p.size() - suffix.size();
        if (c != 0 && p[c - 1] != '/') return std::nullopt;
        return c;
    };
    if (std::optional<std::size_t> c = cut_before(r)) return c;
    if (r.ends_with("index.html"))
        if (std::optional<std::size_t> c = cut_before(r.substr(0, r.size() - 10))) return c;
    if (r.ends_with(".html"))
        if (std::optional<std::size_t> c = cut_before(r.substr(0, r.size() - 5))) return c;
    return std::nullopt;
}

std::string infer_base(const std::vector<SavedFile>& files) {
    std::vector<const SavedFile*> order;
    for (const SavedFile& f : files) order.push_back(&f);
    std::stable_sort(order.begin(), order.end(), [](const SavedFile* a, const SavedFile* b) { return a->path < b->path; });
    for (const SavedFile* f : order) {
        if (!has_page_extension(f->path)) continue;
        std::optional<Url> address = canonical_link_url(html::read_html_document(f->text));
        if (!address) continue;
        const std::string p = decoded_url_path(*address);
        const std::optional<std::size_t> c = base_cut(p, relative_saved_path(f->path));
        if (!c) continue;
        std::optional<Url> base = parse_url("/", &*address);
        if (*c != 0) base = parse_url(p.substr(0, *c), &*address);
        if (!base) continue;
        base->query.reset();
        base->fragment.reset();
        return serialize_url(*base);
    }
    return std::string(kPlaceholderBase);
}

}  // namespace

class MemoryBuild {
public:
    static std::unique_ptr<MemoryStore> run(std::vector<SavedFile> files, const BuildOptions& options);

private:
    MemoryStore& store_;
    std::optional<Url> site_base_;
    std::vector<std::string> texts_;                      // by place, moved into html_by_page
    // By place: the links a page's body holds and its base href, read from
    // the parse that made its record, so each page is parsed once.
    struct PageLinks {
        std::vector<FoundLink> links;
        std::optional<std::string> base_href;
    };
    std::vector<PageLinks> found_links_;
    std::unordered_map<std::string, std::size_t> path_index_;  // path to place

    explicit MemoryBuild(MemoryStore& store) : store_(store) {}
    void make_record(std::string path, std::optional<std::string> text);
    void rank_pages();
    void make_terms();
    void index_pages();
    std::vector<std::pair<std::int64_t, std::int64_t>> read_links();
    void add_figures(const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs);
    void sort_by_rank(std::vector<std::int64_t>& ids) const;
    std::optional<std::string> page_address(const html::HtmlDocument& doc, const DocumentMeta& meta,
                                            const std::string& path) const;
};

void MemoryBuild::sort_by_rank(std::vector<std::int64_t>& ids) const {
    const std::vector<PageRecord>& pages = store_.pages_;
    std::stable_sort(ids.begin(), ids.end(), [&](std::int64_t a, std::int64_t b) {
        return static_cast<std::uint64_t>(pages[a - 1].tree_rank) < static_cast<std::uint64_t>(pages[b - 1].tree_rank);
    });
}

std::optional<std::string> MemoryBuild::page_address(const html::HtmlDocument& doc, const DocumentMeta& meta,
                                                     const std::string& path) const {
    const std::optional<Value> declared = meta_entry_value(meta.entries, "canonical");
    if (declared && declared->is_text()) {
        const std::string& text = declared->as_text();
        if (parse_url(text)) return text;
        // A relative canonical address is read against the site's base.
        if (site_base_)
            if (std::optional<Url> joined = parse_url(text, &*site_base_)) return serialize_url(*joined);
    }
    if (std::optional<Url> link = canonical_link_url(doc)) return serialize_url(*link);
    if (!site_base_) return std::nullopt;
    std::optional<Url> joined = parse_url(path, &*site_base_);
    if (!joined) return std::nullopt;
    return serialize_url(*joined);
}

void MemoryBuild::make_record(std::string path, std::optional<std::string> text) {
    PageRecord r;
    r.id = static_cast<std::int64_t>(store_.pages_.size()) + 1;
    r.site_id = 1;
    r.container = PageContainer::Pages;
    if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) {
        const auto parent = path_index_.find(path.substr(0, slash));
        if (parent != path_index_.end()) r.parent_id = static_cast<std::int64_t>(parent->second) + 1;
    }
    r.name = std::string(last_segment(path));
    r.kind = text ? PageKind::Page : PageKind::Dir;
    if (text) {
        const html::HtmlDocument doc = html::read_html_document(*text);
        DocumentMeta meta = read_html_meta(doc);
        r.title = std::move(meta.title);
        r.description = std::move(meta.description);
        r.modified = std::move(meta.modified);
        r.published = std::move(meta.published);
        r.category = meta.category;
        if (meta.category) r.categories.push_back(*meta.category);
        r.tags = meta.keywords;
        r.url = page_address(doc, meta, path);
        found_links_.resize(store_.pages_.size() + 1);
        found_links_.back() = PageLinks{body_links(doc), html_base_href(doc)};
    }
    r.path = std::move(path);
    path_index_.insert_or_assign(r.path, store_.pages_.size());
    store_.pages_.push_back(std::move(r));
    texts_.push_back(text ? std::move(*text) : std::string());
}

void MemoryBuild::rank_pages() {
    std::vector<PageRecord>& pages = store_.pages_;
    std::vector<std::vector<std::int64_t>> groups(pages.size() + 1);  // by parent id, 0 for the top level
    for (const PageRecord& r : pages) groups[static_cast<std::size_t>(r.parent_id.value_or(0))].push_back(r.id);
    for (std::vector<std::int64_t>& group : groups)
        std::stable_sort(group.begin(), group.end(),
                         [&](std::int64_t a, std::int64_t b) { return pages[a - 1].name < pages[b - 1].name; });
    std::vector<std::pair<std::int64_t, std::uint32_t>> stack;
    for (auto it = groups[0].rbegin(); it != groups[0].rend(); ++it) stack.emplace_back(*it, 1);
    std::int64_t counter = 0;
    while (!stack.empty()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        pages[id - 1].tree_rank = ++counter;
        pages[id - 1].depth = depth;
        const std::vector<std::int64_t>& kids = groups[static_cast<std::size_t>(id)];
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
    for (std::size_t parent = 0; parent < groups.size(); ++parent)
        if (!groups[parent].empty())
            store_.children_index_[0][static_cast<std::int64_t>(parent)] = std::move(groups[parent]);
}

void MemoryBuild::make_terms() {
    std::map<std::string, std::vector<std::int64_t>> categories;
    std::map<std::string, std::vector<std::int64_t>> tags;
    const std::size_t page_records = store_.pages_.size();
    for (const PageRecord& r : store_.pages_) {
        if (r.kind != PageKind::Page) continue;
        for (const std::string& name : r.categories) categories[name].push_back(r.id);
        for (const std::string& name : r.tags) tags[name].push_back(r.id);
    }
    std::map<std::pair<PageKind, std::string>, std::int64_t> term_index;
    const auto make = [&](std::map<std::string, std::vector<std::int64_t>>& names, PageKind kind, PageContainer container) {
        std::vector<std::int64_t>& top = store_.children_index_[static_cast<std::size_t>(container)][0];
        std::int64_t rank = 0;
        for (auto& [name, members] : names) {
            PageRecord r;
            r.id = static_cast<std::int64_t>(store_.pages_.size()) + 1;
            r.site_id = 1;
            r.container = container;
            r.kind = kind;
            r.name = name;
            r.path = slugify(name);
            r.title = name;
            r.depth = 1;
            r.tree_rank = ++rank;
            sort_by_rank(members);
            store_.term_members_[r.id] = std::move(members);
            term_index[{kind, name}] = r.id;
            top.push_back(r.id);
            store_.pages_.push_back(std::move(r));
        }
    };
    make(categories, PageKind::Category, PageContainer::Categories);
    make(tags, PageKind::Tag, PageContainer::Tags);
    for (std::size_t i = 0; i < page_records; ++i) {
        const PageRecord& r = store_.pages_[i];
        if (r.kind != PageKind::Page) continue;
        std::vector<std::int64_t> ids;
        for (const std::string& name : r.categories) ids.push_back(term_index.at({PageKind::Category, name}));
        if (!ids.empty()) store_.page_categories_[r.id] = std::move(ids);
        ids.clear();
        for (const std::string& name : r.tags) ids.push_back(term_index.at({PageKind::Tag, name}));
        if (!ids.empty()) store_.page_tags_[r.id] = std::move(ids);
    }
}

void MemoryBuild::index_pages() {
    // Keyed by the address without its fragment, the way lookups cut it.
    for (const PageRecord& r : store_.pages_)
        if (r.url) store_.url_index_.insert_or_assign(r.url->substr(0, r.url->find('#')), r.id);
}

std::vector<std::pair<std::int64_t, std::int64_t>> MemoryBuild::read_links() {
    std::unordered_map<std::string, std::int64_t> page_paths;
    std::unordered_map<std::string, std::int64_t> record_paths;
    for (const auto& [path, place] : path_index_) {
        const PageRecord& r = store_.pages_[place];
        record_paths.emplace(path, r.id);
        if (r.kind == PageKind::Page) page_paths.emplace(path, r.id);
    }
    const auto lookup = [](const std::unordered_map<std::string, std::int64_t>& paths,
                           const std::vector<std::string>& candidates) -> std::optional<std::int64_t> {
        for (const std::string& c : candidates)
            if (const auto found = paths.find(c); found != paths.end()) return found->second;
        return std::nullopt;
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (std::size_t place = 0; place < texts_.size(); ++place) {
        const PageRecord& r = store_.pages_[place];
        if (r.kind != PageKind::Page) continue;
        std::string text = std::move(texts_[place]);
        std::vector<LinkRecord>& kept = store_.outgoing_links_[r.id];
        const std::optional<Url> address = r.url ? parse_url(*r.url) : std::nullopt;
        if (address) {
            const PageLinks& page = found_links_[place];
            Url link_base = *address;
            if (page.base_href)
                if (std::optional<Url> joined = parse_url(*page.base_href, &*address)) link_base = std::move(*joined);
            std::set<std::int64_t> targets;
            for (const FoundLink& found : page.links) {
                std::optional<Url> t = parse_url(found.href, &link_base);
                if (!t) continue;
                t->fragment.reset();
                LinkRecord link;
                if (site_base_) {
                    if (const std::optional<std::string> rel = relative_page_path(*t, *site_base_)) {
                        const std::vector<std::string> candidates = page_path_candidates(*rel);
                        link.target = lookup(page_paths, candidates);
                        if (!link.target) link.target = lookup(record_paths, candidates);
                    }
                }
                link.red = found.marked_new || (!link.target && site_base_ && t->host == site_base_->host);
                if (link.target) {
                    if (*link.target == r.id || !targets.insert(*link.target).second) continue;
                    pairs.emplace_back(r.id, *link.target);
                }
                kept.push_back(link);
            }
        }
        store_.html_by_page_.emplace(r.id, std::move(text));
    }
    texts_.clear();
    found_links_.clear();
    return pairs;
}

void MemoryBuild::add_figures(const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
    std::vector<std::int64_t> page_ids;
    std::map<std::int64_t, std::uint32_t> red_counts;
    for (const PageRecord& r : store_.pages_) {
        if (r.kind != PageKind::Page) continue;
        page_ids.push_back(r.id);
        std::uint32_t red = 0;
        if (const std::vector<LinkRecord>* links = store_.outgoing_links(r.id))
            for (const LinkRecord& link : *links) red += link.red ? 1 : 0;
        if (red != 0) red_counts[r.id] = red;
    }
    for (const PageStats& s : analyze_links(page_ids, pairs, red_counts)) {
        PageRecord& r = store_.pages_[static_cast<std::size_t>(s.page_id - 1)];
        r.pagerank = s.pagerank;
        r.in_degree = s.in_degree;
        r.out_degree = s.out_degree;
        r.mutual_degree = s.mutual_degree;
        r.redlinks = s.redlinks;
    }
    for (const auto& [from, to] : pairs) store_.backlinks_index_[to].push_back(from);
    for (auto& [target, sources] : store_.backlinks_index_) {
        sort_by_rank(sources);
        sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    }
}

std::unique_ptr<MemoryStore> MemoryBuild::run(std::vector<SavedFile> files, const BuildOptions& options) {
    auto store = std::make_unique<MemoryStore>();
    MemoryBuild build(*store);
    const std::string base = options.base.empty() ? infer_base(files) : options.base;
    build.site_base_ = parse_url(base);
    SiteRecord site;
    site.id = 1;
    if (build.site_base_ && build.site_base_->host) {
        site.host = *build.site_base_->host;
    } else {
        site.host = base;
        while (!site.host.empty() && site.host.back() == '/') site.host.pop_back();
    }
    site.base_url = base;
    site.snapshot = options.snapshot;

    std::map<std::string, std::string> page_map;
    for (SavedFile& f : files) {
        const std::string_view r = relative_saved_path(f.path);
        if (is_saved_page(r, f.text)) page_map.insert_or_assign(std::string(r), std::move(f.text));
    }
    files.clear();
    std::set<std::string> dirs;
    for (const auto& [path, text] : page_map)
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            dirs.insert(path.substr(0, slash));
    // Byte order of path; a directory before a page of the same path.
    auto dir = dirs.begin();
    for (auto page = page_map.begin(); page != page_map.end() || dir != dirs.end();) {
        if (dir != dirs.end() && (page == page_map.end() || *dir <= page->first)) {
            build.make_record(*dir++, std::nullopt);
        } else {
            build.make_record(page->first, std::move(page->second));
            ++page;
        }
    }
    build.rank_pages();
    build.make_terms();
    build.index_pages();
    const std::vector<std::pair<std::int64_t, std::int64_t>> pairs = build.read_links();
    build.add_figures(pairs);

    for (const PageRecord& r : store->pages_) site.page_count += r.kind == PageKind::Page ? 1 : 0;
    site.link_count = static_cast<std::int64_t>(pairs.size());
    store->sites_.push_back(std::move(site));
    store->lowering_ = std::string(kLowering);
    return store;
}

std::unique_ptr<MemoryStore> MemoryStore::build(std::vector<SavedFile> files, const BuildOptions& options) {
    return MemoryBuild::run(std::move(files), options);
}

}  // namespace tolvo
