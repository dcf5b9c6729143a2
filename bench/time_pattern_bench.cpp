// Writes one million instants (or the given number of millions) under
// "%Y-%m-%dT%H:%M:%S" and "%d %B %Y", and reads the texts back, and reports
// millions of instants per second, best of three runs; glibc's strftime and
// strptime in the C locale, the peer, do the same in the same run.
// Usage: time_pattern_bench [millions]

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_input.h"
#include "core/time/time_pattern.h"

namespace {

template <class Work>
double best_millions_per_s(std::size_t count, Work work) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(count) / 1e6 / seconds);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t millions = 1;
    if (argc > 1) millions = std::strtoul(argv[1], nullptr, 10);
    const std::size_t count = millions * 1'000'000;
    std::vector<int64_t> secs(count);
    BenchRandom next;
    // 1970 to about 2100.
    for (int64_t& s : secs) s = static_cast<int64_t>(next() % 4'102'444'800ull);
    const tolvo::CalendarNames& names = *tolvo::calendar_names("en");

    for (const char* pattern : {"%Y-%m-%dT%H:%M:%S", "%d %B %Y"}) {
        std::vector<std::string> texts;
        texts.reserve(count);
        for (int64_t s : secs) texts.push_back(tolvo::format_time_pattern(pattern, s, 0, std::nullopt, names));
        std::size_t sink = 0;
        const double write = best_millions_per_s(count, [&] {
            for (int64_t s : secs) sink += tolvo::format_time_pattern(pattern, s, 0, std::nullopt, names).size();
        });
        const double peer_write = best_millions_per_s(count, [&] {
            char buf[64];
            for (int64_t s : secs) {
                const time_t t = static_cast<time_t>(s);
                struct tm tm;
                gmtime_r(&t, &tm);
                sink += strftime(buf, sizeof buf, pattern, &tm);
            }
        });
        const double read = best_millions_per_s(count, [&] {
            for (const std::string& text : texts)
                sink += static_cast<std::size_t>(tolvo::parse_time_pattern(text, pattern, names).value().secs & 1);
        });
        const double peer_read = best_millions_per_s(count, [&] {
            for (const std::string& text : texts) {
                struct tm tm = {};
                if (strptime(text.c_str(), pattern, &tm)) sink += static_cast<std::size_t>(timegm(&tm) & 1);
            }
        });
        std::printf("%-18s write: tolvo %.2f M/s, glibc strftime %.2f M/s; read: tolvo %.2f M/s, glibc strptime "
                    "%.2f M/s (checksum %zu)\n",
                    pattern, write, peer_write, read, peer_read, sink);
    }
    return 0;
}
