// The pairwise measures over numbers and the agreement measures over labels, each against values
// worked out by hand (or, where the last bits matter, by the same sums in the same order).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/value/text.h"
#include "exec/builtins/pairwise_measures.h"

namespace tolvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
    const char* name;
    std::vector<NumberPair> pairs;
    std::optional<double> expected;  // none: the measure is Null
};

std::string describe(const Value& v) { return v.is_null() ? "null" : value_display(v); }

class NumberMeasures : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberMeasures, GiveTheExpectedFloatOrNull) {
    const NumberCase& c = GetParam();
    const Value result = eval_pairwise_measure(c.name, c.pairs);
    if (!c.expected) {
        EXPECT_TRUE(result.is_null()) << c.name << " gave " << describe(result);
        return;
    }
    ASSERT_EQ(result.kind(), ValueKind::Float) << c.name << " gave " << describe(result);
    // Bit for bit: the sums run in pair order.
    EXPECT_EQ(result.as_float(), *c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pearson, NumberMeasures,
    ::testing::Values(NumberCase{"corr", {{1, 2}, {2, 4}, {3, 6}}, 1.0},
                      NumberCase{"corr", {{1, 3}, {2, 2}, {3, 1}}, -1.0},
                      NumberCase{"corr", {{1, 1}, {2, 3}, {3, 2}}, 0.5},
                      NumberCase{"corr", {{1, 2}, {2, 1}, {4, 5}}, 0.8386278693775348},
                      NumberCase{"corr", {{0.1, 0.3}, {0.2, 0.1}, {0.3, 0.8}, {0.7, 0.2}}, -0.10191355689269697},
                      NumberCase{"corr", {{1, 5}, {2, 5}, {3, 5}}, std::nullopt},
                      NumberCase{"corr", {{4, 1}, {4, 2}}, std::nullopt},
                      NumberCase{"corr", {{1, 2}}, std::nullopt},
                      NumberCase{"corr", {}, std::nullopt},
                      NumberCase{"corr", {{1, 2}, {kNaN, 3}, {2, 5}}, std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Spearman, NumberMeasures,
    ::testing::Values(NumberCase{"spearman", {{1, 1}, {2, 8}, {3, 27}, {4, 64}}, 1.0},
                      // Ties share their mean position: x ranks 1, 2.5, 2.5, 4.
                      NumberCase{"spearman", {{10, 1}, {20, 2}, {20, 3}, {30, 4}}, 0.9486832980505138},
                      // -0 and +0 tie; a NaN takes the last place of the total order.
                      NumberCase{"spearman", {{-0.0, 1}, {0.0, 2}, {1, 3}}, 0.8660254037844387},
                      NumberCase{"spearman", {{kNaN, 1}, {1, 2}, {2, 3}}, -0.5},
                      NumberCase{"spearman", {{1, 7}, {2, 7}, {3, 7}}, std::nullopt},
                      NumberCase{"spearman", {{1, 7}}, std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    CosineDeltaDispersion, NumberMeasures,
    ::testing::Values(NumberCase{"cosine", {{1, 0}, {0, 1}}, 0.0},
                      NumberCase{"cosine", {{1, 3}, {2, 1}, {3, 2}}, 0.7857142857142857},
                      NumberCase{"cosine", {{1, 2}, {2, 4}}, 0.9999999999999998},
                      NumberCase{"cosine", {{0, 1}, {0, 2}}, std::nullopt},
                      NumberCase{"cosine", {{3, 4}}, std::nullopt},
                      NumberCase{"delta", {{1, 0}, {-1, 1}}, 1.5},
                      NumberCase{"delta", {{2, 2}, {5, 5}}, 0.0},
                      NumberCase{"delta", {{1, 0}}, std::nullopt},
                      NumberCase{"delta", {{1e308, -1e308}, {0, 0}}, std::nullopt},
                      NumberCase{"dp", {{5, 1}, {5, 1}}, 0.0},
                      NumberCase{"dp", {{10, 1}, {0, 1}}, 0.5},
                      NumberCase{"dp", {{1, 1}, {2, 1}, {7, 2}}, 0.19999999999999996},
                      NumberCase{"dp", {{5, 1}, {-1, 1}, {6, 1}}, std::nullopt},
                      NumberCase{"dp", {{5, 1}, {5, -1}, {5, 2}}, std::nullopt},
                      NumberCase{"dp", {{0, 1}, {0, 1}}, std::nullopt},
                      NumberCase{"dp", {{1, 0}, {2, 0}}, std::nullopt},
                      NumberCase{"nosuch", {{1, 2}, {2, 4}}, std::nullopt}));

Value txt(const char* s) { return Value::make_text(s); }
Value truth(bool v) { return Value::make_bool(v); }
Value num(std::int64_t v) { return Value::make_int(v); }

struct LabelCase {
    const char* name;
    std::vector<LabelPair> pairs;
    std::optional<double> expected;
};

class AgreementMeasures : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AgreementMeasures, GiveTheExpectedFloatOrNull) {
    const LabelCase& c = GetParam();
    const Value result = eval_agreement_measure(c.name, c.pairs);
    if (!c.expected) {
        EXPECT_TRUE(result.is_null()) << c.name << " gave " << describe(result);
        return;
    }
    ASSERT_EQ(result.kind(), ValueKind::Float) << c.name << " gave " << describe(result);
    EXPECT_EQ(result.as_float(), *c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Kappa, AgreementMeasures,
    ::testing::Values(LabelCase{"kappa", {{txt("a"), txt("a")}, {txt("b"), txt("b")}}, 1.0},
                      // p_o = 0.8, p_e = 0.6 * 0.4 + 0.4 * 0.6 = 0.48.
                      LabelCase{"kappa",
                                {{txt("y"), txt("y")}, {txt("y"), txt("n")}, {txt("n"), txt("n")}, {txt("n"), txt("n")},
                                 {txt("y"), txt("y")}},
                                0.6153846153846155},
                      // Labels compare by their text: the number 1 and the text "1" agree.
                      LabelCase{"kappa", {{num(1), txt("1")}, {num(2), txt("2")}}, 1.0},
                      LabelCase{"kappa", {{txt("a"), txt("b")}, {txt("b"), txt("a")}}, -1.0},
                      LabelCase{"kappa", {{txt("a"), txt("b")}}, 0.0},
                      // One label everywhere: p_e is 1 and kappa says nothing.
                      LabelCase{"kappa", {{txt("a"), txt("a")}, {txt("a"), txt("a")}}, std::nullopt},
                      LabelCase{"kappa", {}, std::nullopt}));

// The first value is the prediction, the second the truth: precision is over the predicted
// positives, recall over the true ones.
INSTANTIATE_TEST_SUITE_P(
    Retrieval, AgreementMeasures,
    ::testing::Values(LabelCase{"precision", {{truth(true), truth(true)}, {truth(true), truth(false)}, {truth(false), truth(true)}}, 0.5},
                      LabelCase{"recall", {{truth(true), truth(true)}, {truth(true), truth(false)}, {truth(false), truth(true)}}, 0.5},
                      LabelCase{"precision", {{truth(true), truth(true)}, {truth(true), truth(false)}}, 0.5},
                      LabelCase{"recall", {{truth(true), truth(true)}, {truth(true), truth(false)}}, 1.0},
                      LabelCase{"f1", {{truth(true), truth(true)}, {truth(true), truth(false)}}, 0.6666666666666666},
                      LabelCase{"precision", {{truth(false), truth(true)}, {truth(false), truth(false)}}, std::nullopt},
                      LabelCase{"recall", {{truth(true), truth(false)}, {truth(false), truth(false)}}, std::nullopt},
                      LabelCase{"f1", {{truth(true), truth(false)}, {truth(false), truth(false)}}, std::nullopt},
                      LabelCase{"f1", {{truth(false), truth(true)}}, std::nullopt},
                      // Both sides have positives but never together.
                      LabelCase{"f1", {{truth(true), truth(false)}, {truth(false), truth(true)}}, 0.0},
                      // Truth as predicates read it: 0 and "" are false, other numbers and texts true.
                      LabelCase{"precision", {{num(2), txt("yes")}, {txt("x"), txt("")}, {num(0), txt("yes")}}, 0.5},
                      LabelCase{"recall", {{num(2), txt("yes")}, {txt("x"), txt("")}, {num(0), txt("yes")}}, 0.5},
                      LabelCase{"precision", {{truth(true), truth(true)}}, 1.0},
                      LabelCase{"recall", {}, std::nullopt},
                      LabelCase{"nosuch", {{truth(true), truth(true)}}, std::nullopt}));

}  // namespace
}  // namespace tolvo
