// Bytes as the tables and node records of a syntax-tree cache file. The
// header and the sum are made right for a fixed text, so that the fuzzer
// reaches the records; a file that loads must be a well-formed arena.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "code/tree/ast_cache.h"

namespace {

constexpr std::string_view kText = "def f(x):\n    return g(x, [1, 2])\n";

void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    std::expected<tolvo::TreeSitterAdapter, tolvo::TreeSitterError> tree = tolvo::tree_from_parse(kText, "py");
    if (!tree) __builtin_trap();
    const tolvo::Sha256Digest digest = tolvo::sha256(kText);
    std::optional<std::string> good = tolvo::ast_cache::encode(tree->arena(), 2, tree->language(), digest, kText.size());
    if (!good) __builtin_trap();
    // The header of a good file up to its counts, the fuzzer's counts, tables
    // and records, and their sum.
    std::string file = good->substr(0, 112);
    file.append(reinterpret_cast<const char*>(data), size);
    put_le(file, tolvo::fnv1a64(file), 8);
    std::optional<tolvo::SyntaxArena> arena = tolvo::ast_cache::decode(file, 2, tree->language(), digest, kText.size());
    if (!arena) return 0;
    const tolvo::TreeSitterAdapter loaded(std::string(kText), tree->language(), std::move(*arena));
    for (tolvo::NodeId n = 0; n < loaded.size(); ++n) {
        if (n > 0 && loaded.node(n).parent >= n) __builtin_trap();
        (void)loaded.locator(n);
        (void)loaded.default_value(n);
        for (const tolvo::SyntaxFieldEntry& entry : loaded.field_entries(n))
            if (entry.position >= loaded.child_ids(n).size()) __builtin_trap();
    }
    return 0;
}
