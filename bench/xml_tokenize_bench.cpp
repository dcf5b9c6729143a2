// Cuts a generated TEI edition of about 50 MB (or a given XML file) into the importers' tokens
// with `tokenize_xml` and reports the speed in MB/s (1 MB = 10^6 bytes), best of five runs, by
// wall and by thread CPU time, with the number of paragraphs (start tags "p"). In the same run
// lxml parses the same bytes into its tree (`etree.fromstring` with huge_tree, best of three,
// timed inside the interpreter after the file is read).
// Usage: xml_tokenize_bench [megabytes | file.xml]

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "bench_input.h"
#include "tei_edition.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace {

std::size_t paragraphs(const std::vector<tolvo::vemra::XmlToken>& tokens) {
    std::size_t count = 0;
    for (const auto& token : tokens) {
        const auto* open = std::get_if<tolvo::vemra::XmlOpen>(&token);
        if (open && open->name == "p") ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 50;
    const char* path = nullptr;
    if (argc > 1 && !read_megabytes(argv[1], megabytes)) path = argv[1];
    auto text = bench_text(path, megabytes, generate_tei_edition);
    if (!text) return 1;
    BenchRates rates;
    auto tokens = best_rates(*text, [&] { return tolvo::vemra::tokenize_xml(*text); }, rates);
    if (!tokens) {
        std::printf("tokenizing failed: %s\n", tolvo::vemra::vemra_error_display(tokens.error()).c_str());
        return 1;
    }
    std::printf("tokenize_xml: %zu bytes, %zu tokens, %zu paragraphs, %.0f MB/s (%.0f MB/s CPU)\n", text->size(),
                tokens->size(), paragraphs(*tokens), rates.wall, rates.cpu);
    const double peer = lxml_rate_of(path, *text);
    if (peer > 0)
        std::printf("lxml etree.fromstring: %.0f MB/s (the same bytes, inside the interpreter)\n", peer);
    else
        std::printf("lxml: not run (python3-lxml missing, or it refused the file)\n");
    return 0;
}
