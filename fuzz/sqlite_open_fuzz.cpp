// SQLite database files as the opener reads them: nothing is bounded here,
// so the reads meet only the opener's own bounds (rows, text, memory and the
// work of each read), which must end every read of a hostile schema. Every
// table and view is listed and its rows and cells asked for their values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_file.h"
#include "relational/sqlite/adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tolvo_fuzz::scratch_path(".sqlite");
    if (!tolvo_fuzz::write_scratch(path, data, size)) return 0;
    std::expected<tolvo::SqliteAdapter, std::string> adapter = tolvo::SqliteAdapter::open(path);
    if (!adapter) return 0;
    // The walk itself is linear in what the reads let through; the cap only keeps an input quick.
    constexpr std::size_t kNodes = 100000;
    std::vector<tolvo::NodeId> pending{adapter->root()};
    for (std::size_t seen = 0; !pending.empty() && seen < kNodes; ++seen) {
        const tolvo::NodeId node = pending.back();
        pending.pop_back();
        (void)adapter->name(node);
        (void)adapter->default_value(node);
        for (const tolvo::NodeId child : adapter->children(node)) pending.push_back(child);
    }
    return 0;
}
