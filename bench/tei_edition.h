// The generated TEI edition that the XML benchmarks read, and lxml, the
// peer they are measured against, parsing the same bytes into its tree.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_input.h"

// Acts of a play and chapters of prose: divisions with heads, paragraphs with inline
// highlighting, names, notes and references, speeches with verse lines, milestones, comments
// and the odd CDATA section, as editions have.
inline std::string generate_tei_edition(std::size_t target_bytes) {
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

// lxml's best rate in MB/s over the file, or a negative number when it cannot run.
inline double lxml_tree_rate(const std::string& path) {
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


// lxml's rate over the file, or over a temporary copy of the generated text
// when no file was given.
inline double lxml_rate_of(const char* path, const std::string& text) {
    if (path) return lxml_tree_rate(path);
    char name[] = "/tmp/tei_edition_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    const double rate = written ? lxml_tree_rate(name) : -1;
    std::remove(name);
    return rate;
}
