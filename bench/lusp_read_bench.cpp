// Opens a generated canonical stream (.musp) and a generated lusp source (.lusp) of about
// 100 MB each (or the size given) with the lusp adapter and reports the reading speed in MB/s
// (1 MB = 10^6 bytes), best of five runs; then the same records, written as JSON, are read by
// Python's json module, the peer, in the same run.
// Usage: lusp_read_bench [megabytes] [--python PATH]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench_input.h"
#include "formats/lusp/adapter.h"

namespace {

struct Row {
  std::uint64_t id, qty, price, city;
};

constexpr const char* kCities[] = {"Oslo", "Rome", "Lyon", "Graz", "Porto", "Turku"};

template <class Write>
void rows(std::size_t target_bytes, std::string& out, Write write) {
  BenchRandom next;
  for (std::uint64_t i = 0; out.size() < target_bytes; ++i) {
    const std::uint64_t r = next();
    write(out, Row{i, r % 1000, r % 100000, r % 6});
  }
}

std::string generate_musp(std::size_t target_bytes) {
  std::string out = ".!musp\n.!types std/time\n";
  out.reserve(target_bytes + 4096);
  rows(target_bytes, out, [](std::string& o, const Row& row) {
    const std::string ns = "/@orders/" + std::to_string(row.id);
    o += "!int'" + ns + "::qty=" + std::to_string(row.qty) + "\n";
    o += "!float:kg'" + ns + "::weight=" + std::to_string(row.price) + ".5\n";
    o += "!str'" + ns + "::city=" + kCities[row.city] + "\n";
    o += "!std/time/date'" + ns + "::day=2026-07-0" + std::to_string(1 + row.city) + "\n";
  });
  return out;
}

std::string generate_lusp(std::size_t target_bytes) {
  std::string out = ".!lusp\n.!types std/time\n";
  out.reserve(target_bytes + 4096);
  rows(target_bytes, out, [](std::string& o, const Row& row) {
    o += "[/@orders]\n!int\nqty=" + std::to_string(row.qty) + "\n!float:kg\nweight=" + std::to_string(row.price) +
         ".5\ncity=" + kCities[row.city] + "\n!std/time/date\nday=2026-07-0" + std::to_string(1 + row.city) + "\n";
  });
  return out;
}

std::string generate_json(std::size_t target_bytes) {
  std::string out = "{\"orders\": [";
  out.reserve(target_bytes + 4096);
  rows(target_bytes, out, [](std::string& o, const Row& row) {
    if (row.id) o += ",";
    o += "{\"qty\": " + std::to_string(row.qty) + ", \"weight\": " + std::to_string(row.price) +
         ".5, \"city\": \"" + kCities[row.city] + "\", \"day\": \"2026-07-0" + std::to_string(1 + row.city) + "\"}\n";
  });
  return out + "]}";
}

void run_python_peer(const std::string& python, const std::string& text) {
  char path[] = "/tmp/lusp_read_benchXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  FILE* file = fdopen(fd, "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  const std::string script =
      "import json, sys, time\n"
      "text = open(sys.argv[1]).read()\n"
      "best = 0\n"
      "for _ in range(3):\n"
      "    start = time.perf_counter()\n"
      "    doc = json.loads(text)\n"
      "    best = max(best, len(text.encode()) / 1e6 / (time.perf_counter() - start))\n"
      "print('python json (same records): %d bytes, %.0f MB/s' % (len(text.encode()), best))\n";
  setenv("TOLVO_BENCH_SCRIPT", script.c_str(), 1);
  const std::string command = python + " -c \"$TOLVO_BENCH_SCRIPT\" " + path;
  std::fflush(stdout);
  if (std::system(command.c_str()) != 0) std::printf("python json: the peer did not run\n");
  unlink(path);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mb = 100;
  std::string python = "/usr/bin/python3";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--python") == 0 && i + 1 < argc) python = argv[++i];
    else read_megabytes(argv[i], mb);
  }
  const std::size_t bytes = mb * 1000 * 1000;
  const std::string musp = generate_musp(bytes);
  BenchRates musp_rates;
  auto opened = best_rates(musp, [&] { return tolvo::LuspAdapter::open_musp_stream(musp, std::nullopt); }, musp_rates);
  if (!opened) {
    std::printf("read failed: %s\n", opened.error().display().c_str());
    return 1;
  }
  std::printf("tolvo musp: %zu bytes, %zu points, %.0f MB/s (%.0f MB/s of CPU time)\n", musp.size(),
              opened->children(opened->children(0)[0]).size() * 4, musp_rates.wall, musp_rates.cpu);
  const std::string source = generate_lusp(bytes);
  BenchRates lusp_rates;
  auto compiled = best_rates(source, [&] { return tolvo::LuspAdapter::open_lusp_source(source, std::nullopt); }, lusp_rates);
  if (!compiled) {
    std::printf("compile failed: %s\n", compiled.error().display().c_str());
    return 1;
  }
  std::printf("tolvo lusp (compile, expand, read): %zu bytes, %.0f MB/s (%.0f MB/s of CPU time)\n", source.size(),
              lusp_rates.wall, lusp_rates.cpu);
  run_python_peer(python, generate_json(bytes));
  return 0;
}
