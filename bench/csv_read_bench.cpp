// Reads a generated table of about 100 MB (or a given file) into the CSV
// adapter and reports the reading speed in MB/s (1 MB = 10^6 bytes), best of
// a few runs; then the same text is read by Python's csv module, the peer, in
// the same run. The generated table uses ';' between fields and the decimal
// comma, with quoted fields holding doubled quotes; a given file is read as a
// CSV file is opened: a comma unless its "sep=" line says otherwise, and the
// decimal point.
// Usage: csv_read_bench [megabytes | file.csv] [--python PATH]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench_input.h"
#include "formats/csv/adapter.h"

namespace {

std::string generate(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += "id;name;note;price;qty;city\n";
    BenchRandom next;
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

// The peer: Python's csv module over the same file, read into memory first.
void run_python_peer(const std::string& python, const std::string& text, char delimiter) {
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
        "    rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[2]))\n"
        "    best = max(best, len(text.encode()) / 1e6 / (time.perf_counter() - start))\n"
        "print('python csv: %d rows, %.0f MB/s' % (len(rows) - 1, best))\n";
    const std::string command = python + " -c \"$TOLVO_BENCH_SCRIPT\" " + path + " '" + delimiter + "'";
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
        if (std::strcmp(argv[i], "--python") == 0 && i + 1 < argc)
            python = argv[++i];
        else if (!read_megabytes(argv[i], mb))
            path = argv[i];
    }
    const std::optional<std::string> input = bench_text(path, mb, generate);
    if (!input) return 1;
    const std::string& text = *input;
    tolvo::CsvOptions options;
    if (!path) {
        options.delimiter = ';';
        options.decimal_comma = true;
    }
    BenchRates rates;
    const auto table = best_rates(text, [&] { return tolvo::open_csv_text(text, ',', options); }, rates);
    if (!table) {
        std::printf("read failed: %s\n", table.error().c_str());
        return 1;
    }
    std::printf("tolvo csv: %zu bytes, %zu rows, %.0f MB/s (%.0f MB/s of CPU time)\n", text.size(), table->row_count(),
                rates.wall, rates.cpu);
    run_python_peer(python, text, table->delimiter());
    return 0;
}
