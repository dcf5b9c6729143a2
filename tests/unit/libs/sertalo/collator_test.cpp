// Collators of the embedded tailorings and the level-by-level comparison.
#include "libs/sertalo/collator.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "libs/sertalo/embedded.h"

namespace tolvo::sertalo {
namespace {

Collator locale(const char* tag) {
    CollatorRequest r = locale_request(tag);
    r.allow_approximate = true;
    auto c = Collator::for_locale(std::move(r));
    if (!c) ADD_FAILURE() << tag << ": " << debug_text(c.error());
    return c ? std::move(*c) : Collator::root();
}

Collator with_case(Collator c, CaseOrder order) {
    c.case_order = order;
    return c;
}

std::vector<std::string> sorted(const Collator& c, std::vector<std::string> words, bool atergo = false) {
    std::stable_sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
        return (atergo ? c.compare_atergo(a, b) : c.compare(a, b)) < 0;
    });
    return words;
}

using Words = std::vector<std::string>;

TEST(RootCollator, ComparesLevelByLevel) {
    const Collator root = Collator::root();
    EXPECT_EQ(root.locale, "root");
    EXPECT_EQ(root.tier, TailoringTier::Perfect);
    EXPECT_EQ(root.compare("a", "A"), 0);
    EXPECT_EQ(with_case(root, CaseOrder::LowerFirst).compare("a", "A"), -1);
    EXPECT_EQ(with_case(root, CaseOrder::UpperFirst).compare("a", "A"), 1);
    EXPECT_EQ(root.compare("a b", "ab"), -1);
    EXPECT_EQ(root.compare("\u00E1", "a\u0301"), 0);
    EXPECT_EQ(root.compare("a", "\u00E1"), -1);
    for (CaseOrder o : {CaseOrder::Ignore, CaseOrder::UpperFirst, CaseOrder::LowerFirst})
        EXPECT_EQ(with_case(root, o).compare(std::string("a\0", 2), "a"), 0);
    EXPECT_EQ(root.compare("\u4E00", "\u4E01"), -1);
    EXPECT_EQ(root.compare("z", "\u4E00"), -1);
    EXPECT_EQ(root.compare("\uAC00", "\u4E00"), 1);
    EXPECT_EQ(root.compare("\u4E00", "\u3400"), -1) << "the common block before Extension A";
    EXPECT_EQ(root.compare("\u3400", "\U00020000"), -1);
    EXPECT_EQ(root.compare("", "a"), -1);
    EXPECT_EQ(root.compare("a", ""), 1);
    EXPECT_EQ(root.compare("\xFF", "\xFF"), 0) << "an invalid byte reads as U+FFFD";
}

TEST(RootCollator, ReadsFromTheEndForAtergo) {
    const Collator root = Collator::root();
    EXPECT_EQ(root.compare("ab", "ba"), -1);
    EXPECT_EQ(root.compare_atergo("ba", "ab"), -1);
    EXPECT_EQ(root.compare_atergo("ca", "ba"), 1);
    EXPECT_EQ(root.compare_atergo("a\u0301", "\u00E1"), 0);
    EXPECT_EQ(sorted(root, {"ab", "b", "cb", "a"}, true), (Words{"a", "b", "ab", "cb"}));
}

TEST(Collators, EveryEmbeddedTailoringBuilds) {
    std::size_t built = 0;
    for (const RegistryRow& row : embedded_registry()) {
        if (std::string_view(row.target) == "!") continue;
        CollatorRequest r = locale_request(row.tag);
        r.allow_approximate = true;
        auto c = Collator::for_locale(std::move(r));
        EXPECT_TRUE(c) << row.tag << ": " << (c ? "" : debug_text(c.error()));
        ++built;
    }
    EXPECT_GT(built, 100u);
}

TEST(Collators, LookupFailuresAndTiers) {
    auto unknown = Collator::for_locale(locale_request("xx-YY"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(debug_text(unknown.error()), "UnknownLocale(\"xx-YY\")");
    auto ja = Collator::for_locale(locale_request("ja-JP"));
    ASSERT_FALSE(ja);
    EXPECT_EQ(debug_text(ja.error()), "Unsupported { locale: \"ja-JP\" }");
    // sv leaves þ as "th" unexpressed: approximate, so only on request.
    auto sv = Collator::for_locale(locale_request("sv"));
    ASSERT_FALSE(sv);
    EXPECT_EQ(debug_text(sv.error()), "ApproximateRequiresOptIn { locale: \"sv\" }");
    EXPECT_EQ(locale("sv").tier, TailoringTier::Approximate);
    auto cs = Collator::for_locale(locale_request("cs"));
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->tier, TailoringTier::Perfect);
    auto en = Collator::for_locale(locale_request("EN-us"));
    ASSERT_TRUE(en);
    EXPECT_EQ(en->locale, "EN-us") << "the caller's tag, not the row it resolved to";
    EXPECT_EQ(en->compare("a", "\u00E1"), Collator::root().compare("a", "\u00E1"));
    EXPECT_EQ(locale("sr-Latn-RS").locale, "sr-Latn-RS");
}

struct OrderCase {
    const char* locale;
    Words words;
    Words want;
};

class LocaleOrders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LocaleOrders, SortAsTheLanguageDoes) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(sorted(locale(c.locale), c.words), c.want) << c.locale;
}

INSTANTIATE_TEST_SUITE_P(
    Words, LocaleOrders,
    ::testing::Values(OrderCase{"sv", {"öl", "zebra", "ål", "äpple"}, {"zebra", "ål", "äpple", "öl"}},
                      OrderCase{"en", {"öl", "zebra", "ål", "äpple"}, {"ål", "äpple", "öl", "zebra"}},
                      OrderCase{"cs", {"ihned", "chata", "hrad", "čas", "cena"}, {"cena", "čas", "hrad", "chata", "ihned"}},
                      OrderCase{"es", {"oso", "ñu", "nube", "Ñandú"}, {"nube", "Ñandú", "ñu", "oso"}},
                      OrderCase{"tr", {"inek", "ılık", "çay", "cam", "Irmak", "İnci"}, {"cam", "çay", "ılık", "Irmak", "İnci", "inek"}},
                      OrderCase{"da", {"åben", "zebra", "æble", "øl"}, {"zebra", "æble", "øl", "åben"}},
                      OrderCase{"hr", {"njiva", "nož", "lopta", "ljubav", "Ljubljana", "ǉ"}, {"lopta", "ǉ", "ljubav", "Ljubljana", "nož", "njiva"}},
                      // ñ is n with a tilde, which does not start the letter nj: ñj is ñ and j.
                      OrderCase{"hr", {"njb", "\u00F1ja", "no\u017E", "nja"}, {"\u00F1ja", "no\u017E", "nja", "njb"}},
                      OrderCase{"sr-Latn", {"d", "ć", "c", "č", "dž", "đ"}, {"c", "č", "ć", "d", "dž", "đ"}},
                      OrderCase{"ru", {"яблоко", "apple", "дом"}, {"дом", "яблоко", "apple"}},
                      OrderCase{"de", {"Bach", "Äpfel", "Apfel"}, {"Apfel", "Äpfel", "Bach"}}));

TEST(Collators, DigraphShapesFollowTheCasePatterns) {
    Tailoring t;
    t.locale = "t";
    t.alphabet = {{"h"}, {"ch"}, {"i"}};
    t.digraphs = {{'c', 'h', 1 | 4 | 8}};
    auto w = assign_tailored_weights(t, base_table(), fold_table());
    ASSERT_TRUE(w);
    const Collator c{"t", std::move(*w), CaseOrder::LowerFirst, TailoringTier::Perfect, {}};
    // cH is no digraph: c and H apart, so it sorts among the c words.
    EXPECT_EQ(sorted(c, {"CHa", "cz", "Cha", "cha", "cHa", "ia", "hz"}), (Words{"cHa", "cz", "hz", "cha", "Cha", "CHa", "ia"}));
    // At the end of a text a digraph start is taken alone.
    EXPECT_EQ(c.compare("c", "cz"), -1);
    EXPECT_EQ(c.compare_atergo("ach", "bch"), -1);
    EXPECT_EQ(c.compare_atergo("ch", "ih"), 1) << "read from the end, ch still forms";
}

TEST(Collators, AFoldedLetterTakesTheTailoredWeightWithItsCase) {
    const Collator sv = with_case(locale("sv"), CaseOrder::LowerFirst);
    EXPECT_EQ(sorted(sv, {"Öl", "öl", "Zebra", "Ål"}), (Words{"Zebra", "Ål", "öl", "Öl"}));
    EXPECT_EQ(locale("sv").compare("Öl", "öl"), 0);
}

// ICU cross-checks a few words: its Swedish and Czech agree with ours on these.
TEST(Collators, AgreeWithIcuOnAFewWords) {
    const Words words{"öl", "zebra", "ål", "äpple", "chata", "hrad", "čas", "cena", "ihned", "Apfel", "Äpfel"};
    for (const char* tag : {"sv", "cs", "de"}) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> icu(icu::Collator::createInstance(icu::Locale(tag), status));
        ASSERT_TRUE(U_SUCCESS(status));
        const Collator ours = locale(tag);
        for (const std::string& a : words)
            for (const std::string& b : words) {
                UErrorCode s = U_ZERO_ERROR;
                const int want = icu->compare(icu::UnicodeString::fromUTF8(a), icu::UnicodeString::fromUTF8(b), s);
                const int got = ours.compare(a, b);
                if (want == 0) continue;  // ICU also compares the third level
                EXPECT_EQ(got, want) << tag << ": " << a << " against " << b;
            }
    }
}

}  // namespace
}  // namespace tolvo::sertalo
