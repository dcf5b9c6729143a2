// Imports a generated TEI edition of about 50 MB (or a given TEI file) with `import_tei` and
// reports the speed in MB/s (1 MB = 10^6 bytes), best of five runs, by wall and by thread CPU
// time, with the number of top-level blocks. In the same run lxml parses the same bytes into
// its tree (`etree.fromstring` with huge_tree, best of three, timed inside the interpreter
// after the file is read): the peer builds a tree and no document, so the figure says what
// the conversion costs over a parse.
// Usage: tei_import_bench [megabytes | file.xml]

#include <cstdio>
#include <string>

#include "bench_input.h"
#include "libs/vemra/import/tei/tei.h"
#include "tei_edition.h"

int main(int argc, char** argv) {
    std::size_t megabytes = 50;
    const char* path = nullptr;
    if (argc > 1 && !read_megabytes(argv[1], megabytes)) path = argv[1];
    auto text = bench_text(path, megabytes, generate_tei_edition);
    if (!text) return 1;
    BenchRates rates;
    auto document = best_rates(*text, [&] { return tolvo::vemra::import_tei_text(*text); }, rates);
    if (!document) {
        std::printf("import failed: %s\n", tolvo::vemra::vemra_error_display(document.error()).c_str());
        return 1;
    }
    std::printf("import_tei: %zu bytes, %zu blocks, %.0f MB/s (%.0f MB/s CPU)\n", text->size(),
                document->blocks.size(), rates.wall, rates.cpu);
    const double peer = lxml_rate_of(path, *text);
    if (peer > 0)
        std::printf("lxml etree.fromstring: %.0f MB/s (the same bytes, inside the interpreter)\n", peer);
    else
        std::printf("lxml: not run (python3-lxml missing, or it refused the file)\n");
    return 0;
}
