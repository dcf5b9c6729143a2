// Parses a generated C file of about 20 MB (or a given file) three ways in one run: the bare
// tree-sitter parse (`ts_parser_parse_string`, then `ts_tree_delete`), the parse walked into our
// syntax arena (`tree_from_parse`), and the whole code model (`build_code_model`). Reports each
// one's best CPU rate in MB/s and the heap it holds while its result lives, measured with
// mallinfo2; the bare parse is the peer.
// Usage: code_parse_bench [megabytes | file.c]

#include <malloc.h>

#include <tree_sitter/api.h>

#include "bench_input.h"
#include "code/model/code_model.h"
#include "code/tree/grammar.h"
#include "code/tree/syntax_tree.h"

namespace {

std::string generate(std::size_t target_bytes) {
    std::string out = "#include <stdio.h>\n#define LIMIT 100\n\n";
    BenchRandom next;
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
        const std::string n = std::to_string(i);
        out += "/* Computes step " + n + ". */\n";
        out += "struct rec" + n + " { int a; double b[4]; char *name; };\n";
        out += "static int step" + n + "(int x, const char *s, struct rec" + n + " *r) {\n";
        out += "    int total = 0;\n";
        out += "    for (int i = 0; i < LIMIT; i++) {\n";
        out += "        if (x % " + std::to_string(next() % 7 + 2) + " == 0) { total += helper(x, i) * 3; }\n";
        out += "        else { total -= strlen(s) + r->a; }\n";
        out += "    }\n";
        out += "    while (total > 1000) total /= 2;\n";
        out += "    printf(\"%d %s\\n\", total, s);\n";
        out += "    return step" + std::to_string(i == 0 ? 0 : i - 1) + "(total, s, 0);\n}\n\n";
    }
    return out;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

struct Figures {
    BenchRates rates;
    double megabytes_held = 0;
};

template <class Make>
Figures measure(const std::string& text, Make make) {
    Figures f;
    auto kept = best_rates(text, make, f.rates);
    const std::size_t before = heap_in_use();
    {
        auto held = make();
        f.megabytes_held = static_cast<double>(heap_in_use() - before) / 1e6;
    }
    (void)kept;
    return f;
}

struct BareTree {
    TSParser* parser = ts_parser_new();
    TSTree* tree = nullptr;
    BareTree() = default;
    BareTree(const BareTree&) = delete;
    BareTree& operator=(const BareTree&) = delete;
    ~BareTree() {
        if (tree) ts_tree_delete(tree);
        ts_parser_delete(parser);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 20;
    const char* path = nullptr;
    if (argc > 1 && !read_megabytes(argv[1], megabytes)) path = argv[1];
    const std::optional<std::string> text = bench_text(path, megabytes, generate);
    if (!text) return 1;
    const TSLanguage* c = tolvo::grammar_for_extension("c")->language;
    const Figures bare = measure(*text, [&] {
        auto owned = std::make_unique<BareTree>();
        ts_parser_set_language(owned->parser, c);
        owned->tree =
            ts_parser_parse_string(owned->parser, nullptr, text->data(), static_cast<std::uint32_t>(text->size()));
        return owned->tree ? std::move(owned) : nullptr;
    });
    const Figures arena = measure(*text, [&] {
        auto tree = tolvo::tree_from_parse(*text, "c");
        return tree ? std::make_unique<tolvo::TreeSitterAdapter>(std::move(*tree)) : nullptr;
    });
    const Figures model = measure(*text, [&] {
        auto built = tolvo::build_code_model(*text, "c");
        return built ? std::make_unique<tolvo::CodeModel>(std::move(*built)) : nullptr;
    });
    std::printf("code_parse_bench: %.1f MB of C\n", static_cast<double>(text->size()) / 1e6);
    std::printf("  bare tree-sitter parse: %7.2f MB/s cpu, %8.1f MB held\n", bare.rates.cpu, bare.megabytes_held);
    std::printf("  tree_from_parse:        %7.2f MB/s cpu, %8.1f MB held (%.2f x bare)\n", arena.rates.cpu,
                arena.megabytes_held, arena.megabytes_held / bare.megabytes_held);
    std::printf("  build_code_model:       %7.2f MB/s cpu, %8.1f MB held (%.2f x bare)\n", model.rates.cpu,
                model.megabytes_held, model.megabytes_held / bare.megabytes_held);
    return 0;
}
