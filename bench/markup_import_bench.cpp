// Imports a generated article of about 20 MB in HTML, JATS and DocBook with `import_html`,
// `import_jats` and `import_docbook` and reports each speed in MB/s (1 MB = 10^6 bytes), best
// of five runs, by wall and by thread CPU time, with the number of top-level blocks. lxml
// parses the same bytes into its tree in the same run (the texts are well-formed XML), as for
// the TEI import: the peer builds a tree and no document.
// Usage: markup_import_bench [megabytes]

#include <cstdio>
#include <string>

#include "bench_input.h"
#include "libs/vemra/import/docbook/docbook.h"
#include "libs/vemra/import/html/html.h"
#include "libs/vemra/import/jats/jats.h"
#include "tei_edition.h"

namespace {

// The element names of one format, filled into one article shape: sections of paragraphs
// with emphasis, links, code and notes, lists and quotations.
struct Shape {
    const char* head;
    const char* tail;
    const char* section;  // %s: the title, then the content
    const char* paragraph;
    const char* list;
    const char* quote;
};

const Shape kHtml{"<!DOCTYPE html><html><head><title>Bench</title></head><body>\n", "</body></html>\n",
                  "<h2>%s</h2>%s\n", "<p>Text with <em>stress</em>, <strong>weight</strong>, <code>a &lt; b</code> "
                  "and <a href=\"http://example.org/x\">a link</a>.</p>\n",
                  "<ul><li>one</li><li><p>two</p></li></ul>\n", "<blockquote><p>Quoted.</p></blockquote>\n"};
const Shape kJats{"<article xmlns:xlink=\"http://www.w3.org/1999/xlink\"><front><article-meta><title-group><article-title>Bench</article-title></title-group>"
                  "</article-meta></front><body>\n",
                  "</body></article>\n", "<sec><title>%s</title>%s</sec>\n",
                  "<p>Text with <italic>stress</italic>, <bold>weight</bold>, <monospace>a &lt; b</monospace>, "
                  "<ext-link xlink:href=\"http://example.org/x\">a link</ext-link> and a note<fn><p>Note.</p></fn>"
                  ".</p>\n",
                  "<p>More <xref ref-type=\"bibr\" rid=\"b1\">[1]</xref> text.</p>\n",
                  "<disp-quote><p>Quoted.</p></disp-quote>\n"};
const Shape kDocbook{"<article xmlns:xlink=\"http://www.w3.org/1999/xlink\"><info><title>Bench</title></info>\n", "</article>\n",
                     "<section><title>%s</title>%s</section>\n",
                     "<para>Text with <emphasis>stress</emphasis>, <emphasis role=\"strong\">weight</emphasis>, "
                     "<code>a &lt; b</code>, <link xlink:href=\"http://example.org/x\">a link</link> and a note"
                     "<footnote><para>Note.</para></footnote>.</para>\n",
                     "<itemizedlist><listitem><para>one</para></listitem></itemizedlist>\n",
                     "<blockquote><para>Quoted.</para></blockquote>\n"};

std::string generate(const Shape& shape, std::size_t target_bytes) {
    std::string out = shape.head;
    std::string content;
    for (int i = 0; i < 8; ++i) content += shape.paragraph;
    content += shape.list;
    content += shape.quote;
    std::vector<char> section(std::string(shape.section).size() + content.size() + 64);
    for (std::size_t n = 1; out.size() < target_bytes; ++n) {
        const std::string title = "Section " + std::to_string(n);
        std::snprintf(section.data(), section.size(), shape.section, title.c_str(), content.c_str());
        out += section.data();
    }
    return out + shape.tail;
}

template <class Import>
void run(const char* name, const Shape& shape, std::size_t megabytes, Import import) {
    const std::string text = generate(shape, megabytes * 1000 * 1000);
    BenchRates rates;
    auto document = best_rates(text, [&] { return import(text); }, rates);
    if (!document) {
        std::printf("%s failed: %s\n", name, tolvo::vemra::vemra_error_display(document.error()).c_str());
        return;
    }
    std::printf("%s: %zu bytes, %zu blocks, %.0f MB/s (%.0f MB/s CPU)\n", name, text.size(),
                document->blocks.size(), rates.wall, rates.cpu);
    const double peer = lxml_rate_of(nullptr, text);
    if (peer > 0)
        std::printf("  lxml etree.fromstring: %.0f MB/s (the same bytes, inside the interpreter)\n", peer);
    else
        std::printf("  lxml: not run (python3-lxml missing, or it refused the text)\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 20;
    if (argc > 1 && !read_megabytes(argv[1], megabytes)) return 2;
    run("import_html", kHtml, megabytes, [](const std::string& t) { return tolvo::vemra::import_html(t); });
    run("import_jats", kJats, megabytes, [](const std::string& t) { return tolvo::vemra::import_jats(t); });
    run("import_docbook", kDocbook, megabytes, [](const std::string& t) { return tolvo::vemra::import_docbook(t); });
    return 0;
}
