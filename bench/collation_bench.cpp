// Sorts 100,000 random Swedish-looking words under the sv collation (std::stable_sort with
// Collator::compare, one comparison per pair, no sort keys), and reports the best time of a few
// runs; ICU 72's Swedish collator, the peer, sorts the same words with its compare in the same
// run (the UTF-16 conversion is done before timing).
// Usage: collation_bench [words]

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_input.h"
#include "libs/sertalo/collator.h"

namespace {

template <class Work>
double best_seconds(Work work) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    static const char* const letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                          "n", "o", "p", "r", "s", "t", "u", "v", "y", "z", "å", "ä", "ö",
                                          "Å", "Ä", "Ö", "é", "A", "S", "K"};
    BenchRandom next;
    std::vector<std::string> words(count);
    for (std::string& w : words) {
        const std::size_t len = 1 + next() % 10;
        for (std::size_t i = 0; i < len; ++i) w += letters[next() % (sizeof letters / sizeof *letters)];
    }

    tolvo::sertalo::CollatorRequest request = tolvo::sertalo::locale_request("sv");
    request.allow_approximate = true;
    const auto ours = tolvo::sertalo::Collator::for_locale(std::move(request));
    if (!ours) return 1;
    const double ours_s = best_seconds([&] {
        std::vector<std::string> v = words;
        std::stable_sort(v.begin(), v.end(), [&](const std::string& a, const std::string& b) {
            return ours->compare(a, b) < 0;
        });
    });

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> icu(icu::Collator::createInstance(icu::Locale("sv"), status));
    if (U_FAILURE(status)) return 1;
    icu->setStrength(icu::Collator::SECONDARY);
    std::vector<icu::UnicodeString> utf16;
    for (const std::string& w : words) utf16.push_back(icu::UnicodeString::fromUTF8(w));
    const double icu_s = best_seconds([&] {
        std::vector<icu::UnicodeString> v = utf16;
        std::stable_sort(v.begin(), v.end(), [&](const icu::UnicodeString& a, const icu::UnicodeString& b) {
            UErrorCode s = U_ZERO_ERROR;
            return icu->compare(a, b, s) == UCOL_LESS;
        });
    });
    std::printf("sort of %zu words under sv: sertalo %.3f s, ICU 72 %.3f s\n", count, ours_s, icu_s);
    return 0;
}
