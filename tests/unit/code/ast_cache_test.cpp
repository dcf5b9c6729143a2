#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "code/tree/ast_cache.h"

namespace tolvo {
namespace {

bool same_arena(const SyntaxArena& a, const SyntaxArena& b) {
    if (a.nodes.size() != b.nodes.size() || a.children != b.children || a.fields.size() != b.fields.size())
        return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const SyntaxNode& x = a.nodes[i];
        const SyntaxNode& y = b.nodes[i];
        if (x.symbol != y.symbol || x.field_id != y.field_id || x.parent != y.parent ||
            x.first_child != y.first_child || x.child_count != y.child_count || x.first_field != y.first_field ||
            x.field_count != y.field_count || x.start_byte != y.start_byte || x.end_byte != y.end_byte ||
            x.start_row != y.start_row || x.end_row != y.end_row)
            return false;
    }
    for (std::size_t i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].field_id != b.fields[i].field_id || a.fields[i].position != b.fields[i].position) return false;
    return true;
}

struct Parsed {
    TreeSitterAdapter tree;
    Sha256Digest digest;
    std::string file;
};

Parsed encoded(std::string_view text) {
    std::expected<TreeSitterAdapter, TreeSitterError> tree = tree_from_parse(text, "py");
    EXPECT_TRUE(tree.has_value());
    const Sha256Digest digest = sha256(text);
    std::optional<std::string> file = ast_cache::encode(tree->arena(), 2, tree->language(), digest, text.size());
    EXPECT_TRUE(file.has_value());
    return Parsed{std::move(*tree), digest, std::move(*file)};
}

std::optional<SyntaxArena> decoded(const Parsed& p, std::string_view file, std::uint16_t language = 2) {
    return ast_cache::decode(file, language, p.tree.language(), p.digest, p.tree.text().size());
}

// A file changed at one field and given a matching sum again, so that only
// that field's check can refuse it.
std::string resummed(std::string file, std::size_t at, std::string_view bytes) {
    file.replace(at, bytes.size(), bytes);
    const std::uint64_t sum = fnv1a64(std::string_view(file).substr(0, file.size() - 8));
    for (int i = 0; i < 8; ++i) file[file.size() - 8 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    return file;
}

const char* const kSample = "class A:\n    def f(self, x):\n        # why\n        return g(x)\n";

TEST(AstCache, RoundTripGivesTheParsedArena) {
    const Parsed p = encoded(kSample);
    const std::optional<SyntaxArena> back = decoded(p, p.file);
    ASSERT_TRUE(back);
    EXPECT_TRUE(same_arena(*back, p.tree.arena()));
}

TEST(AstCache, AnyFlippedByteOrCutMisses) {
    const Parsed p = encoded(kSample);
    for (std::size_t at = 0; at < p.file.size(); ++at) {
        std::string flipped = p.file;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        // Reserved header bytes are not checked, but the sum covers them.
        EXPECT_FALSE(decoded(p, flipped)) << at;
    }
    for (std::size_t cut : {std::size_t{0}, std::size_t{131}, p.file.size() - 1})
        EXPECT_FALSE(decoded(p, std::string_view(p.file).substr(0, cut))) << cut;
}

TEST(AstCache, HeaderNamingAnotherTextOrLanguageMisses) {
    const Parsed p = encoded(kSample);
    EXPECT_FALSE(decoded(p, p.file, 3));
    EXPECT_FALSE(decoded(p, resummed(p.file, 12, std::string("\x03\x00", 2))));
    EXPECT_FALSE(decoded(p, resummed(p.file, 104, std::string(1, static_cast<char>(p.tree.text().size() + 1)))));
    // 2^40 nodes declared: refused when the records run out, without
    // reserving room for them.
    EXPECT_FALSE(decoded(p, resummed(p.file, 112, std::string("\x00\x00\x00\x00\x00\x01\x00\x00", 8))));
}

TEST(AstCache, EmptyTextFileLayout) {
    const Parsed p = encoded("");
    const std::string& f = p.file;
    // The header, one kind entry (the module's symbol), no field entries,
    // the root's seven varints and the sum.
    std::string kind;
    for (std::uint32_t symbol = p.tree.node(0).symbol; ; symbol >>= 7) {
        kind.push_back(static_cast<char>((symbol & 0x7F) | (symbol >= 0x80 ? 0x80 : 0)));
        if (symbol < 0x80) break;
    }
    ASSERT_EQ(f.size(), 124 + kind.size() + 7 + 8);
    EXPECT_EQ(f.substr(0, 8), "TOLVOAST");
    EXPECT_EQ(f.substr(120, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(f.substr(124, kind.size()), kind);
    EXPECT_EQ(f.substr(124 + kind.size(), 7), std::string("\x00\x00\x00\x00\x00\x01\x00", 7));
    EXPECT_TRUE(decoded(p, f));
}

TEST(AstCache, ErrorNodesStoreSymbol65535) {
    const Parsed p = encoded("def (:\n");
    EXPECT_NE(p.file.find(std::string("\xFF\xFF\x03", 3)), std::string::npos);
    const std::optional<SyntaxArena> back = decoded(p, p.file);
    ASSERT_TRUE(back);
    EXPECT_TRUE(same_arena(*back, p.tree.arena()));
}

TEST(AstCache, VarintsOfAtMostTenBytes) {
    const std::uint8_t max[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    std::size_t cursor = 0;
    std::uint64_t value = 0;
    ASSERT_TRUE(read_varint(max, sizeof max, cursor, value));
    EXPECT_EQ(value, ~std::uint64_t{0});
    EXPECT_EQ(cursor, 10u);
    const std::uint8_t eleven[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x00};
    cursor = 0;
    EXPECT_FALSE(read_varint(eleven, sizeof eleven, cursor, value));
    const std::uint8_t cut[] = {0x80};
    cursor = 0;
    EXPECT_FALSE(read_varint(cut, sizeof cut, cursor, value));
}

TEST(AstCache, StoreWritesAPrivateFileThatLoadReads) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tolvo-ast-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const Parsed p = encoded(kSample);
    ast_cache::store(dir.string(), p.tree.arena(), 2, p.tree.language(), p.digest, p.tree.text().size());
    const std::string path = ast_cache::cache_path(dir.string(), 2, *grammar_fingerprint(2, p.tree.language()), p.digest);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "ast").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_NE(path.find("/ast/v1/python-"), std::string::npos);
    EXPECT_NE(path.find("/" + hex_lower(p.digest).substr(0, 2) + "/" + hex_lower(p.digest) + ".ormel"), std::string::npos);
    const std::optional<SyntaxArena> back = ast_cache::load(dir.string(), 2, p.tree.language(), p.digest, kSample);
    ASSERT_TRUE(back);
    EXPECT_TRUE(same_arena(*back, p.tree.arena()));
    // A damaged file misses, and the next store writes it whole again.
    std::filesystem::resize_file(path, 200);
    EXPECT_FALSE(ast_cache::load(dir.string(), 2, p.tree.language(), p.digest, kSample));
    ast_cache::store(dir.string(), p.tree.arena(), 2, p.tree.language(), p.digest, p.tree.text().size());
    const std::optional<SyntaxArena> again = ast_cache::load(dir.string(), 2, p.tree.language(), p.digest, kSample);
    ASSERT_TRUE(again);
    EXPECT_TRUE(same_arena(*again, p.tree.arena()));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvo
