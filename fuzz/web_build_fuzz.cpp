// Saved pages built into a site held in memory. The input is cut at NUL bytes
// into a few files, each a path line and its text; the first piece is the
// base address. Every record the store gives must keep its promises: dense
// ids, parents made before their children, tree ranks unique per container,
// and links, backlinks and members that name existing records.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "web/memory/memory_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> pieces;
    while (pieces.size() < 9) {
        const std::size_t nul = rest.find('\0');
        pieces.push_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    tolvo::BuildOptions options{std::string(pieces[0]), std::nullopt};
    std::vector<tolvo::SavedFile> files;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::size_t line = pieces[i].find('\n');
        if (line == std::string_view::npos) continue;
        files.push_back({std::string(pieces[i].substr(0, line)), std::string(pieces[i].substr(line + 1))});
    }
    const std::unique_ptr<tolvo::MemoryStore> store = tolvo::MemoryStore::build(std::move(files), options);
    if (store->sites().size() != 1) __builtin_trap();
    std::int64_t count = 0;
    while (store->page_record(count + 1)) ++count;
    std::set<std::pair<int, std::int64_t>> ranks;
    const auto named = [&](std::int64_t id) { return id >= 1 && id <= count; };
    for (std::int64_t id = 1; id <= count; ++id) {
        const tolvo::PageRecord r = *store->page_record(id);
        if (r.id != id || r.depth < 1 || r.tree_rank < 1) __builtin_trap();
        if (!ranks.emplace(static_cast<int>(r.container), r.tree_rank).second) __builtin_trap();
        if (r.parent_id && (*r.parent_id >= id || *r.parent_id < 1)) __builtin_trap();
        for (const std::int64_t child : store->children(1, r.container, id))
            if (!named(child) || store->page_record(child)->parent_id != id) __builtin_trap();
        for (const auto relation : {tolvo::PageRelation::Links, tolvo::PageRelation::Categories,
                                    tolvo::PageRelation::Tags, tolvo::PageRelation::Redirects})
            for (const bool reverse : {false, true})
                for (const std::int64_t other : store->related(id, relation, reverse))
                    if (!named(other)) __builtin_trap();
        if (r.url && !store->page_by_url(*r.url)) __builtin_trap();
        if (r.pagerank < 0 || r.pagerank > 1.0000001) __builtin_trap();
    }
    const auto found = store->descendants_of_kind(1, tolvo::PageContainer::Pages, std::nullopt, tolvo::PageKind::Page);
    if (static_cast<std::int64_t>(found.size()) != store->sites()[0].page_count) __builtin_trap();
    return 0;
}
