// Reads a generated XML document of about 100 MB (or a given XML file) into the XML adapter and
// reports the reading speed in MB/s (1 MB = 10^6 bytes), best of a few runs; in the same run
// the same file goes through `xmllint --noout` (libxml2), timed from its start to its exit.
// The file is read into memory before our clock starts; xmllint reads it itself.
// Usage: xml_read_bench [megabytes | file.xml]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/xml/adapter.h"

extern char** environ;

namespace {

// Records with attributes, nested elements, texts of several lengths (some with references,
// some not ASCII), comments and CDATA sections; names repeat as in real data.
std::string generate(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated -->\n<users>\n";
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
        const std::uint64_t r = next();
        out += "  <user id=\"u" + std::to_string(i) + "\" active=\"" + ((r & 1) ? "true" : "false") + "\">\n";
        out += "    <name>user" + std::to_string(r % 100000) + "</name>\n";
        out += "    <email>someone" + std::to_string(r % 977) + "@example.org</email>\n";
        out += "    <score unit=\"pt\">" + std::to_string(static_cast<double>(r % 1000000) / 1000.0) + "</score>\n";
        out += "    <tags><tag>alpha</tag><tag>beta</tag><tag>gamma" + std::to_string(r % 13) + "</tag></tags>\n";
        out += "    <note>line one\nline two &quot;quoted&quot; &amp; caf&#xE9; \xC3\xA9t\xC3\xA9</note>\n";
        if (r % 7 == 0) out += "    <!-- a comment -->\n    <raw><![CDATA[<b>bold</b> & more]]></raw>\n";
        out += "    <pos x=\"" + std::to_string(static_cast<std::int64_t>(r % 20001) - 10000) + "\" y=\"-" +
               std::to_string(r % 777) + ".25e-3\"/>\n  </user>\n";
    }
    out += "</users>\n";
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall time of one `xmllint --noout path`, or a negative number when it cannot run or fails.
double xmllint_seconds(const std::string& path) {
    const char* argv[] = {"xmllint", "--noout", "--huge", path.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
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
        char name[] = "/tmp/xml_read_bench_XXXXXX";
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
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto adapter = tolvo::parse_xml(text);
        const double seconds = seconds_since(start);
        if (!adapter) {
            std::printf("read failed: %s\n", adapter.error().message.c_str());
            return 1;
        }
        nodes = adapter->document().nodes.size();
        if (megabytes / seconds > best) best = megabytes / seconds;
    }
    double peer = 0;
    for (int run = 0; run < 3; ++run) {
        const double seconds = xmllint_seconds(path);
        if (seconds < 0) break;
        if (megabytes / seconds > peer) peer = megabytes / seconds;
    }
    if (generated) std::remove(path.c_str());
    std::printf("xml: %zu bytes, %zu nodes, %.0f MB/s into the adapter\n", text.size(), nodes, best);
    if (peer > 0)
        std::printf("xmllint --noout: %.0f MB/s (wall time of the process, the same file)\n", peer);
    else
        std::printf("xmllint --noout: not run (not installed, or it refused the file)\n");
    return 0;
}
