// Imports a generated Markdown text of about 20 MB (or a given file) into a vemra document
// through `import_markdown` and reports the speed in MB/s (1 MB = 10^6 bytes), best of a few
// runs, the two alternating. No Python Markdown reader is installed here, so the peer is
// cmark-gfm's C parser building its own tree of the same text (`cmark_parse_document`, freed
// after). A second
// line times a text of unmatched openers ("*a [b <c `d" and the like) at two sizes: the
// inline caches keep it linear, so the time should grow with the size, not its square.
// Usage: markdown_import_bench [megabytes | file.md]

#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "libs/vemra/import/markdown/markdown.h"

namespace {

// Notes of a project: headings, paragraphs with emphasis, code spans, links and footnote
// callouts, lists nested two deep, quotations, fenced code and footnotes.
std::string generate(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
        const std::uint64_t r = next();
        if (i % 20 == 0) out += "## Section " + std::to_string(i / 20) + "\n\n";
        out += "The *quick* brown fox number " + std::to_string(r % 100000) + " jumps over the **lazy** dog,\n"
               "calls `fox.jump(" + std::to_string(r % 97) + ")` and reads [the guide](https://example.org/g/" +
               std::to_string(r % 1000) + ") or <https://example.org/x> first[^n" + std::to_string(i) + "].\n\n";
        if (r % 3 == 0) out += "- first item with *emphasis*\n- second item\n  - nested under it\n\n";
        if (r % 5 == 0) out += "1. step one\n2. step two\n3. step three\n\n";
        if (r % 7 == 0) out += "> A quotation over\n> two lines, with **strong** words.\n\n";
        if (r % 11 == 0) out += "```python\ndef f(x):\n    return x * 2\n```\n\n";
        if (r % 4 == 0) out += "[^n" + std::to_string(i) + "]: A note with a [link](u).\n\n";
    }
    return out;
}

std::string unmatched(std::size_t target_bytes) {
    std::string out;
    while (out.size() < target_bytes) out += "*a [b <c `d **e ***f [^g ![h ";
    return out;
}

template <class Run>
double best_seconds(Run run, int rounds) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

double ours(const std::string& text, int rounds) {
    return best_seconds([&] {
        auto document = tolvo::vemra::import_markdown(text);
        if (!document) std::exit(1);
    }, rounds);
}

}  // namespace

int main(int argc, char** argv) {
    std::string text;
    if (argc > 1 && std::atof(argv[1]) == 0) {
        std::ifstream in(argv[1], std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    } else {
        text = generate(static_cast<std::size_t>((argc > 1 ? std::atof(argv[1]) : 20.0) * 1e6));
    }
    const double mb = static_cast<double>(text.size()) / 1e6;
    // Rounds alternate between the two, so that a change in the machine's load falls on both.
    double mine = 1e30, peer = 1e30;
    for (int round = 0; round < 7; ++round) {
        mine = std::min(mine, ours(text, 1));
        peer = std::min(peer, best_seconds([&] {
            cmark_node* root = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
            cmark_node_free(root);
        }, 1));
    }
    std::printf("markdown import %.1f MB: import_markdown %.1f MB/s, cmark-gfm parse %.1f MB/s\n", mb, mb / mine,
                mb / peer);
    const std::string small = unmatched(1'000'000);
    const std::string large = unmatched(4'000'000);
    std::printf("unmatched openers: 1 MB %.3f s, 4 MB %.3f s\n", ours(small, 3), ours(large, 3));
    return 0;
}
