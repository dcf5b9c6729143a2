// Reads a generated HTML page of about 100 MB (or a given HTML file) into the HTML adapter
// through `parse_html` and reports the reading speed in MB/s (1 MB = 10^6 bytes), best of a
// few runs. In the same run the same text goes through gumbo alone (its own tree with its own
// allocator and no error list, freed by `gumbo_destroy_output`: the tree builder's share of our
// time), and the same file through `xmllint --html --noout` (libxml2's HTML parser), timed from
// its start to its exit.
// Usage: html_read_bench [megabytes | file.html]

#include <gumbo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/html/adapter.h"

extern char** environ;

namespace {

// A shop page: sections of product cards with attributes, links, inline markup, character
// references, comments, tables and the odd unclosed paragraph, as real pages have.
std::string generate(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Catalogue</title>\n"
           "<link rel=\"stylesheet\" href=\"/css/site.css\"><script>var x = 1 < 2;</script></head>\n<body>\n";
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
        if (i % 50 == 0) out += "<section id=\"s" + std::to_string(i / 50) + "\"><h2>Section " + std::to_string(i / 50) + "</h2>\n";
        const std::uint64_t r = next();
        out += "<div class=\"card item-" + std::to_string(r % 7) + "\" data-id=\"" + std::to_string(i) + "\">\n";
        out += "  <h3><a href=\"/p/" + std::to_string(r % 100000) + "?ref=list&amp;page=" + std::to_string(i % 9) +
               "\" rel=\"bookmark\">Product " + std::to_string(r % 100000) + "</a></h3>\n";
        out += "  <p>Caf&eacute; cr\xC3\xA8me &mdash; <b>fresh</b> and <i>cheap</i> at " +
               std::to_string(static_cast<double>(r % 100000) / 100.0) + " &euro;\n";
        if (r % 5 == 0) out += "  <!-- promoted -->\n  <p>Limited offer";
        out += "  <ul><li>size " + std::to_string(r % 44) + "</li><li>colour " + std::to_string(r % 12) + "</li></ul>\n";
        if (r % 11 == 0)
            out += "  <table><tr><th>qty</th><th>price</th></tr><tr><td>1</td><td>" + std::to_string(r % 97) +
                   "</td></tr></table>\n";
        out += "</div>\n";
        if (i % 50 == 49) out += "</section>\n";
    }
    out += "</body></html>\n";
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall time of one `xmllint --html --noout path`, or a negative number when it cannot run.
double xmllint_seconds(const std::string& path) {
    const char* argv[] = {"xmllint", "--html", "--noout", "--huge", path.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 100;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const std::size_t n = static_cast<std::size_t>(std::strtoul(argv[i], &end, 10));
        if (end != argv[i] && *end == '\0') mb = n;
        else path = argv[i];
    }
    std::string text;
    bool generated = false;
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::printf("cannot read %s\n", path.c_str());
            return 1;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = std::move(all).str();
    } else {
        text = generate(mb * 1000 * 1000);
        char name[] = "/tmp/html_read_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::printf("cannot write the generated file\n");
            return 1;
        }
        close(fd);
        path = name;
        generated = true;
    }
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    double best = 0;
    std::size_t nodes = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const tolvo::HtmlAdapter adapter = tolvo::parse_html(text);
        const double seconds = seconds_since(start);
        nodes = adapter.document().nodes.size();
        if (megabytes / seconds > best) best = megabytes / seconds;
    }
    double gumbo = 0;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // as parse_html runs it: no error list
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
        gumbo_destroy_output(&options, output);
        const double seconds = seconds_since(start);
        if (megabytes / seconds > gumbo) gumbo = megabytes / seconds;
    }
    double peer = 0;
    for (int run = 0; run < 3; ++run) {
        const double seconds = xmllint_seconds(path);
        if (seconds < 0) break;
        if (megabytes / seconds > peer) peer = megabytes / seconds;
    }
    if (generated) std::remove(path.c_str());
    std::printf("html: %zu bytes, %zu nodes, %.1f MB/s through parse_html\n", text.size(), nodes, best);
    std::printf("gumbo alone (its own tree, built and freed): %.1f MB/s\n", gumbo);
    if (peer > 0)
        std::printf("xmllint --html --noout: %.1f MB/s (wall time of the process, the same file)\n", peer);
    else
        std::printf("xmllint --html --noout: not run (not installed)\n");
    return 0;
}
