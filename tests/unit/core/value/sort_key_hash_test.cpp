#include "core/value/sort_key_hash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/value/quantity.h"

namespace tolvo::sort_key_hash_test {
namespace {

SortKey key_of(const Value& value) { return value_sort_key(value, normalize_unit_expr); }

std::uint64_t hash_of(const SortKey& key) {
    SipHasher13 hasher(3, 7);
    hash_sort_key(key, hasher);
    return hasher.finish();
}

// The bytes fed are fixed: the kind byte, then the payload of that kind.
TEST(SortKeyHash, FeedsTheKindByteThenThePayload) {
    SipHasher13 number(3, 7);
    number.write_u8(2);
    number.write_u64(std::bit_cast<std::uint64_t>(5.0));
    number.write_u64(5);
    EXPECT_EQ(hash_of(key_of(Value::make_int(5))), number.finish());

    SipHasher13 text(3, 7);
    text.write_u8(4);
    text.write("apple");
    text.write_u8(0xFF);
    EXPECT_EQ(hash_of(key_of(Value::make_text("apple"))), text.finish());

    SipHasher13 null(3, 7);
    null.write_u8(0);
    EXPECT_EQ(hash_of(key_of(Value::null())), null.finish());

    SipHasher13 boolean(3, 7);
    boolean.write_u8(1);
    boolean.write_u8(1);
    EXPECT_EQ(hash_of(key_of(Value::make_bool(true))), boolean.finish());
}

struct PairCase {
    const char* label;
    Value a;
    Value b;
};

// Keys that compare equal must hash alike; the pairs below compare equal.
class EqualKeysHashAlike : public ::testing::TestWithParam<PairCase> {};

TEST_P(EqualKeysHashAlike, SameBytes) {
    const SortKey a = key_of(GetParam().a);
    const SortKey b = key_of(GetParam().b);
    ASSERT_EQ(compare_sort_keys(a, b), std::weak_ordering::equivalent) << GetParam().label;
    EXPECT_EQ(hash_of(a), hash_of(b)) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EqualKeysHashAlike,
    ::testing::Values(PairCase{"both zeros", Value::make_float(0.0), Value::make_float(-0.0)},
                      PairCase{"int zero and negative zero", Value::make_int(0), Value::make_float(-0.0)},
                      PairCase{"int and float", Value::make_int(1000), Value::make_float(1000.0)},
                      PairCase{"digit groups", Value::make_text("1,000"), Value::make_text("1000")},
                      PairCase{"duration text", Value::make_text("PT1H"), Value::make_int(3600)},
                      PairCase{"lists by text", Value::make_list({Value::make_int(1), Value::make_int(2)}),
                               Value::make_list({Value::make_text("1"), Value::make_text("2")})}));

TEST(SortKeyHash, KindsKeepEqualTextsApart) {
    SortKey text;
    text.kind = SortKeyKind::Text;
    text.text = "1, 2";
    const SortKey list = key_of(Value::make_list({Value::make_int(1), Value::make_int(2)}));
    ASSERT_EQ(list.kind, SortKeyKind::List);
    ASSERT_EQ(list.text, text.text);
    EXPECT_NE(hash_of(text), hash_of(list));
    EXPECT_NE(hash_of(key_of(Value::make_text("x"))), hash_of(key_of(Value::make_int(1))));
}

TEST(SortKeyHash, NaNsKeepTheirBitsAndPeriodsTheirGrain) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(hash_of(key_of(Value::make_float(nan))), hash_of(key_of(Value::make_float(-nan))));
    SortKey year;
    year.kind = SortKeyKind::Period;
    year.period_start = 1704067200;
    year.grain = Grain::Year;
    SortKey month = year;
    month.grain = Grain::Month;
    EXPECT_NE(hash_of(year), hash_of(month));
    EXPECT_EQ(hash_of(year), hash_of(SortKey(year)));
}

// The terminator keeps a list of keys (ab, c) apart from (a, bc) when both are fed to one hasher.
TEST(SortKeyHash, TerminatorSeparatesKeyLists) {
    auto list_hash = [](std::initializer_list<const char*> texts) {
        SipHasher13 hasher(3, 7);
        for (const char* t : texts) hash_sort_key(key_of(Value::make_text(t)), hasher);
        return hasher.finish();
    };
    EXPECT_NE(list_hash({"ab", "c"}), list_hash({"a", "bc"}));
}

TEST(SortKeyHash, MapsGroupEqualKeys) {
    std::unordered_map<SortKey, int, SortKeyHash, decltype([](const SortKey& a, const SortKey& b) {
                           return compare_sort_keys(a, b) == std::weak_ordering::equivalent;
                       })>
        groups;
    for (const Value& v : {Value::make_float(0.0), Value::make_float(-0.0), Value::make_text("0"),
                           Value::make_text("zero")})
        ++groups[key_of(v)];
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[key_of(Value::make_int(0))], 3);
}

}  // namespace
}  // namespace tolvo::sort_key_hash_test
