// What the reading benchmarks share: the text they read (a file read whole
// before the clock starts, or a generated one), the numbers they generate it
// from, and the thread's CPU time, which other work on the machine disturbs
// less than wall time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

// A fixed xorshift sequence, so that every run generates the same text.
struct BenchRandom {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// An argument that is a whole number gives the size of the generated text.
inline bool read_megabytes(const char* arg, std::size_t& megabytes) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(arg, &end, 10);
    if (end == arg || *end != '\0') return false;
    megabytes = static_cast<std::size_t>(n);
    return true;
}

// The file read whole, or the generated text when no file is given; a file
// that cannot be read is said on standard output.
inline std::optional<std::string> bench_text(const char* path, std::size_t megabytes,
                                             std::string (*generate)(std::size_t)) {
    if (!path) return generate(megabytes * 1000 * 1000);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("cannot read %s\n", path);
        return std::nullopt;
    }
    std::ostringstream all;
    all << in.rdbuf();
    return std::move(all).str();
}

inline double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct BenchRates {
    double wall = 0;  // MB/s
    double cpu = 0;   // MB/s of the thread's CPU time
};

// Reads the text five times with `read` and keeps the best rates; each result
// is dropped after its clock stops. Answers the last result, or the first
// that failed.
template <class Read>
auto best_rates(const std::string& text, Read read, BenchRates& rates) -> decltype(read()) {
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    for (int run = 0;; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds();
        auto result = read();
        const double cpu = thread_cpu_seconds() - cpu_start;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) return result;
        rates.wall = std::max(rates.wall, megabytes / wall);
        rates.cpu = std::max(rates.cpu, megabytes / cpu);
        if (run == 4) return result;
    }
}
