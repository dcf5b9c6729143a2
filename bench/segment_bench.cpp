// Splits a generated prose text (100 MB, or a given number of MB, or a file)
// into paragraphs at blank lines and builds every paragraph's tier: its
// sentences alone, then sentences with tokens. The peer, in the same run, is
// ICU's own sentence and word iteration over the same paragraphs (root
// locale, no suppressions), the ceiling a tier can reach: it finds the
// boundaries and keeps nothing. Rates in MB/s of input (1 MB = 10^6 bytes),
// best of five runs, wall and thread CPU time.
// Usage: segment_bench [megabytes | file]

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench_input.h"
#include "text/tier/sentence_spans.h"
#include "text/tier/tier.h"

namespace {

std::string generate(std::size_t bytes) {
    static const char* const words[] = {"the", "Ärger", "kam", "3,5", "Tage", "«Ruhe»", "Mr.", "Smith", "left",
                                        "über", "3.14", "and", "don't", "naïve", "Straße", "—", "42nd", "a"};
    BenchRandom next;
    std::string text;
    text.reserve(bytes + 64);
    while (text.size() < bytes) {
        const std::size_t sentences = 3 + next() % 8;
        for (std::size_t s = 0; s < sentences; ++s) {
            const std::size_t n = 4 + next() % 16;
            for (std::size_t w = 0; w < n; ++w) {
                if (w) text += (next() % 9 == 0) ? ", " : " ";
                text += words[next() % (sizeof words / sizeof *words)];
            }
            text += (next() % 5 == 0) ? "! " : ". ";
        }
        text += "\n\n";
    }
    return text;
}

std::vector<std::string_view> paragraphs(const std::string& text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.emplace_back(text.data() + start, end - start);
        start = end + 2;
    }
    return out;
}

std::size_t icu_boundaries(UBreakIteratorType type, const std::vector<std::string_view>& paras) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(type, "", nullptr, 0, &status);
    std::size_t count = 0;
    UText* ut = nullptr;
    for (std::string_view p : paras) {
        ut = utext_openUTF8(ut, p.data(), static_cast<std::int64_t>(p.size()), &status);
        ubrk_setUText(it, ut, &status);
        for (std::int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) ++count;
    }
    utext_close(ut);
    ubrk_close(it);
    return count;
}

void report(const char* what, const BenchRates& r) { std::printf("%-32s %8.1f MB/s  (cpu %8.1f)\n", what, r.wall, r.cpu); }

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 100;
    const char* path = nullptr;
    if (argc > 1 && !read_megabytes(argv[1], megabytes)) path = argv[1];
    const auto text = bench_text(path, megabytes, generate);
    if (!text) return 1;
    const std::vector<std::string_view> paras = paragraphs(*text);
    std::printf("%zu bytes in %zu paragraphs\n", text->size(), paras.size());

    BenchRates sentences, tiers, icu_sentences, icu_both;
    std::size_t sink = 0;
    best_rates(*text, [&] {
        std::size_t n = 0;
        for (std::string_view p : paras) n += tolvo::sentence_spans(p, nullptr).size();
        sink += n;
        return n > 0;
    }, sentences);
    best_rates(*text, [&] {
        std::size_t n = 0;
        for (std::string_view p : paras) n += tolvo::tokenize_words(p, tolvo::sentence_spans(p, nullptr)).tokens.size();
        sink += n;
        return n > 0;
    }, tiers);
    best_rates(*text, [&] {
        const std::size_t n = icu_boundaries(UBRK_SENTENCE, paras);
        sink += n;
        return n > 0;
    }, icu_sentences);
    best_rates(*text, [&] {
        const std::size_t n = icu_boundaries(UBRK_SENTENCE, paras) + icu_boundaries(UBRK_WORD, paras);
        sink += n;
        return n > 0;
    }, icu_both);
    report("tiers: sentences", sentences);
    report("tiers: sentences and tokens", tiers);
    report("ICU: sentence iteration", icu_sentences);
    report("ICU: sentence and word iteration", icu_both);
    std::printf("(checksum %zu)\n", sink);
    return 0;
}
