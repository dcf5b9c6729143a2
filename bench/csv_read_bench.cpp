// Reads a generated table of about 100 MB (or a given file) into the CSV
// adapter and reports the reading speed in MB/s (1 MB = 10^6 bytes), best of
// a few runs; then the same text is read by Python's csv module, the peer, in
// the same run. The generated table uses ';' between fields and the decimal
// comma, with quoted fields holding doubled quotes.
// Usage: csv_read_bench [megabytes | file.csv] [--python PATH]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "formats/csv/adapter.h"

namespace {

std::string generate(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += "id;name;note;price;qty;city\n";
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    static const char* const kCities[] = {"Oslo", "Rome", "Lyon", "Graz", "Porto", "Turku"};
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
        const std::uint64_t r = next();
        out += std::to_string(i);
        out += ";\"user " + std::to_string(r % 100000) + "\"";
        out += ";\"said \"\"hi; there\"\" " + std::to_string(r % 977) + " times\"";
        out += ";" + std::to_string(r % 100000) + "," + std::to_string(r % 100);
        out += ";" + std::to_string(r % 1000);
        out += ";";
        out += kCities[r % 6];
        out += "\n";
    }
    return out;
}

double cpu_now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The peer: Python's csv module over the same file, read into memory first.
void run_python_peer(const std::string& python, const std::string& text) {
    char path[] = "/tmp/csv_read_benchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    FILE* file = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    const std::string script =
        "import csv, io, sys, time\n"
        "text = open(sys.argv[1], newline='').read()\n"
        "best = 0\n"
        "for _ in range(3):\n"
        "    start = time.perf_counter()\n"
        "    rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=';'))\n"
        "    best = max(best, len(text.encode()) / 1e6 / (time.perf_counter() - start))\n"
        "print('python csv: %d rows, %.0f MB/s' % (len(rows) - 1, best))\n";
    const std::string command = python + " -c \"$TOLVO_BENCH_SCRIPT\" " + path;
    setenv("TOLVO_BENCH_SCRIPT", script.c_str(), 1);
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) std::printf("python csv: the peer did not run\n");
    unlink(path);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 100;
    const char* path = nullptr;
    std::string python = "/usr/bin/python3";
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const std::size_t n = static_cast<std::size_t>(std::strtoul(argv[i], &end, 10));
        if (std::strcmp(argv[i], "--python") == 0 && i + 1 < argc)
            python = argv[++i];
        else if (end != argv[i] && *end == '\0')
            mb = n;
        else
            path = argv[i];
    }
    std::string text;
    if (path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::printf("cannot read %s\n", path);
            return 1;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = std::move(all).str();
    } else {
        text = generate(mb * 1000 * 1000);
    }
    tolvo::CsvOptions options;
    options.delimiter = ';';
    options.decimal_comma = true;
    double best = 0;
    double best_cpu = 0;
    std::size_t rows = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_now();
        auto table = tolvo::open_csv_text(text, ',', options);
        const double cpu_seconds = cpu_now() - cpu_start;
        const auto stop = std::chrono::steady_clock::now();
        if (!table) {
            std::printf("read failed: %s\n", table.error().c_str());
            return 1;
        }
        rows = table->row_count();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        const double rate = static_cast<double>(text.size()) / 1e6 / seconds;
        const double cpu_rate = static_cast<double>(text.size()) / 1e6 / cpu_seconds;
        if (rate > best) best = rate;
        if (cpu_rate > best_cpu) best_cpu = cpu_rate;
    }
    std::printf("tolvo csv: %zu bytes, %zu rows, %.0f MB/s (%.0f MB/s of CPU time)\n", text.size(), rows, best,
                best_cpu);
    run_python_peer(python, text);
    return 0;
}
