#include "core/value/register_keys.h"

#include <gtest/gtest.h>

#include "core/value/siphash.h"
#include "core/value/text.h"

namespace tolvo {
namespace {

Value int_list(std::size_t n, std::int64_t offset = 0) {
    ValueList items;
    for (std::size_t i = 0; i < n; ++i) items.push_back(Value::make_int(static_cast<std::int64_t>(i) + offset));
    return Value::make_list(std::move(items));
}

std::uint64_t reference_digest(const Value& list) {
    std::string bytes;
    for (const Value& item : list.as_list()) {
        bytes += value_display(item);
        bytes.push_back(static_cast<char>(0xFF));
    }
    return siphash13(0, 0, bytes);
}

TEST(ValueKeyText, ShortListsAndScalarsKeyByDisplay) {
    EXPECT_EQ(value_key_text(Value::make_int(1)), value_display(Value::make_int(1)));
    EXPECT_EQ(value_key_text(Value::make_text("1")), "1");
    EXPECT_EQ(value_key_text(Value::null()), "");
    const Value fifteen = int_list(15);
    EXPECT_EQ(value_key_text(fifteen), value_display(fifteen));
}

TEST(ValueKeyText, LongListKeysByCountAndDigest) {
    const Value list = int_list(16);
    const std::string key = value_key_text(list);
    ASSERT_EQ(key.size(), std::string("@list:16:").size() + 16);
    EXPECT_EQ(key.substr(0, 9), "@list:16:");
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(reference_digest(list)));
    EXPECT_EQ(key.substr(9), expected);
}

TEST(ValueKeyText, DigestHasLeadingZerosAndLowercase) {
    for (std::int64_t offset = 0; offset < 64; ++offset) {
        const std::string key = value_key_text(int_list(20, offset));
        const std::string hex = key.substr(key.rfind(':') + 1);
        ASSERT_EQ(hex.size(), 16u);
        for (char c : hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << key;
    }
}

TEST(ListDigest, EqualItemTextsDigestAlikeAndCacheFollowsTheList) {
    const Value a = int_list(16);
    const Value b = int_list(16);
    const Value c = int_list(16, 1);
    EXPECT_EQ(list_digest_cached(a), list_digest_cached(b));
    EXPECT_NE(list_digest_cached(a), list_digest_cached(c));
    EXPECT_EQ(list_digest_cached(a), reference_digest(a));  // after another list replaced the entry
    EXPECT_EQ(list_digest_cached(c), reference_digest(c));
}

TEST(ListDigest, FreedListIsNeverTakenForALaterOne) {
    std::uint64_t first;
    {
        const Value gone = int_list(16);
        first = list_digest_cached(gone);
    }
    for (int i = 0; i < 8; ++i) {
        const Value later = int_list(16, 100 + i);
        EXPECT_EQ(list_digest_cached(later), reference_digest(later));
        EXPECT_NE(list_digest_cached(later), first);
    }
}

}  // namespace
}  // namespace tolvo
