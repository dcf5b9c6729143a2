// Cuts a generated TEI edition of about 50 MB (or a given XML file) into the importers' tokens
// with `tokenize_xml` and reports the speed in MB/s (1 MB = 10^6 bytes), best of five runs, by
// wall and by thread CPU time, with the number of paragraphs (start tags "p"). In the same run
// lxml parses the same bytes into its tree (`etree.fromstring` with huge_tree, best of three,
// timed inside the interpreter after the file is read).
// Usage: xml_tokenize_bench [megabytes | file.xml]

#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "bench_input.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace {

// Acts of a play and chapters of prose: divisions with heads, paragraphs with inline
// highlighting, names, notes and references, speeches with verse lines, milestones, comments
// and the odd CDATA section, as editions have.
std::string generate(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TEI xmlns=\"http://www.tei-c.org/ns/1.0\">\n"
           "<teiHeader><fileDesc><titleStmt><title>Generated</title><author>Nobody</author></titleStmt>"
           "</fileDesc></teiHeader>\n<text><body>\n";
    BenchRandom next;
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
        const std::uint64_t r = next();
        const std::string n = std::to_string(i);
        out += "<div type=\"chapter\" n=\"" + n + "\" xml:id=\"d" + n + "\">\n<head>Chapter " + n + "</head>\n";
        for (std::uint64_t k = 0; k < 3 + r % 4; ++k) {
            out += "<p>It was <hi rend=\"italic\">" + std::to_string(r % 977) + "</hi> years before "
                   "<persName ref=\"#p" + std::to_string(k) + "\">M&#233;lisande</persName> came back &amp; "
                   "found the house<note place=\"foot\" n=\"" + std::to_string(k) + "\">See <ref target=\"#d" +
                   std::to_string(i / 2) + "\">above</ref>.</note> as she had left it, "
                   "caf\xC3\xA9 and all.<pb n=\"" + std::to_string(i * 7 + k) + "\"/></p>\n";
        }
        out += "<sp who=\"#a\"><speaker>ANNA</speaker><lg type=\"stanza\">"
               "<l n=\"1\">The night is &lt;long&gt;, the road is wide,</l>"
               "<l n=\"2\">and none will walk it at my side.</l></lg></sp>\n";
        if (r % 9 == 0) out += "<!-- editor's remark -->\n<ab><![CDATA[raw & <kept>]]></ab>\n";
        out += "</div>\n";
    }
    out += "</body></text></TEI>\n";
    return out;
}

std::size_t paragraphs(const std::vector<tolvo::vemra::XmlToken>& tokens) {
    std::size_t count = 0;
    for (const auto& token : tokens) {
        const auto* open = std::get_if<tolvo::vemra::XmlOpen>(&token);
        if (open && open->name == "p") ++count;
    }
    return count;
}

// lxml's best rate in MB/s over the file, or a negative number when it cannot run.
double lxml_rate(const std::string& path) {
    const std::string command =
        "/usr/bin/python3 -c 'import sys, time\nfrom lxml import etree\n"
        "data = open(sys.argv[1], \"rb\").read()\nparser = etree.XMLParser(huge_tree=True)\nbest = 0\n"
        "for _ in range(3):\n    t = time.perf_counter(); etree.fromstring(data, parser)\n"
        "    best = max(best, len(data) / 1e6 / (time.perf_counter() - t))\nprint(best)' " + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double rate = -1;
    if (std::fscanf(pipe, "%lf", &rate) != 1) rate = -1;
    return pclose(pipe) == 0 ? rate : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 50;
    const char* path = nullptr;
    if (argc > 1 && !read_megabytes(argv[1], megabytes)) path = argv[1];
    auto text = bench_text(path, megabytes, generate);
    if (!text) return 1;
    BenchRates rates;
    auto tokens = best_rates(*text, [&] { return tolvo::vemra::tokenize_xml(*text); }, rates);
    if (!tokens) {
        std::printf("tokenizing failed: %s\n", tolvo::vemra::vemra_error_display(tokens.error()).c_str());
        return 1;
    }
    std::printf("tokenize_xml: %zu bytes, %zu tokens, %zu paragraphs, %.0f MB/s (%.0f MB/s CPU)\n", text->size(),
                tokens->size(), paragraphs(*tokens), rates.wall, rates.cpu);
    std::string file = path ? path : "";
    if (!path) {
        char name[] = "/tmp/xml_tokenize_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || write(fd, text->data(), text->size()) != static_cast<ssize_t>(text->size())) {
            std::printf("cannot write the generated file\n");
            return 1;
        }
        close(fd);
        file = name;
    }
    const double peer = lxml_rate(file);
    if (!path) std::remove(file.c_str());
    if (peer > 0)
        std::printf("lxml etree.fromstring: %.0f MB/s (the same bytes, inside the interpreter)\n", peer);
    else
        std::printf("lxml: not run (python3-lxml missing, or it refused the file)\n");
    return 0;
}
