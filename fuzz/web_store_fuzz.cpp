// Site stores as SQLite database images: the bytes open as a page store and
// the web tree over it is walked six levels deep, reading each node's name,
// locator, fields, traits and links. Reads are bounded in work, so a hostile
// view ends.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "web/adapter.h"
#include "web/db/sqlite_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto store = tolvo::SqliteStore::open_image(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!store) return 0;
    tolvo::WebAdapter web = tolvo::WebAdapter::open(std::move(*store), 64);
    std::vector<tolvo::NodeId> level{web.root()};
    for (int depth = 0; depth < 6 && !level.empty(); ++depth) {
        std::vector<tolvo::NodeId> next;
        for (tolvo::NodeId node : level) {
            (void)web.name(node);
            (void)web.locator(node);
            (void)web.property(node, "title");
            (void)web.metadata(node, "kind");
            (void)web.default_value(node);
            (void)web.traits(node);
            (void)web.links(node);
            (void)web.backlinks(node);
            (void)web.descendants_named(node, "page");
            for (tolvo::NodeId child : web.children(node)) {
                if (next.size() >= 64) break;
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return 0;
}
