#include "core/reflect/summaries.h"

#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"

namespace tolvo {
namespace {

Query parsed(const std::string& text) {
    auto query = parse_query_text(text);
    EXPECT_TRUE(query) << text << ": " << (query ? "" : query.error().display());
    return query ? std::move(*query) : Query{};
}

using Counts = std::map<std::string, std::uint64_t>;

struct UsageCase {
    const char* query;
    Counts pushed;
    Counts recalled;
};

class RegisterUsageOfQuery : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RegisterUsageOfQuery, CountsPushesAndRecallsByName) {
    const RegisterUsage usage = register_usage_of_query(parsed(GetParam().query));
    EXPECT_EQ(usage.pushed, GetParam().pushed) << GetParam().query;
    EXPECT_EQ(usage.recalled, GetParam().recalled) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterUsageOfQuery,
    ::testing::Values(UsageCase{"/a | .k | .k | $.k", {{"k", 2}}, {{"k", 1}}},
                      UsageCase{"/a | .k(1) | $.1", {{"k", 1}}, {{"1", 1}}},
                      // Neither the newest nor the value and field forms name a register.
                      UsageCase{"/a | .k | $. | @. | %.", {{"k", 1}}, {}},
                      // Subcontexts, aggregate and record pushes and aggregate recalls count nothing.
                      UsageCase{"/a | .s(/b) @| .g(count) @| $.g", {}, {}},
                      UsageCase{"/a | .r%(x = 1)", {}, {}},
                      // Anything the reflection shows counts, inside predicates too.
                      UsageCase{"/a[$.k = 1] | .z", {{"z", 1}}, {{"k", 1}}},
                      UsageCase{"/a", {}, {}}));

TEST(RegisterUsage, StagesAndExpressionsAreSummarisedAlike) {
    const Query query = parsed("/a | .k | $.k | .k");
    EXPECT_EQ(register_usage_of_stages(query.stages).pushed, (Counts{{"k", 2}}));
    const Query expr = parsed("/a | $.k + $.j");
    const ExprStage* sum = expr.stages.empty() ? nullptr : expr.stages.front().as<ExprStage>();
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(register_usage_of_expr(sum->expr).recalled, (Counts{{"j", 1}, {"k", 1}}));
}

TEST(MentionedNames, StepsPushesRecallsAndTextLiterals) {
    const Query query = parsed("/a | @(/b/c*[::x = \"t\" && ::y = 2 && $.q = $.3 && $. = @.])");
    const ExprStage* stage = query.stages.empty() ? nullptr : query.stages.front().as<ExprStage>();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(mentioned_names(stage->expr), (MentionedNames{"3", "b", "c*", "q", "t"}));
    // A regular expression step mentions its source text.
    const Query regex = parsed("/a | @(/(/x+/))");
    const ExprStage* regex_stage = regex.stages.empty() ? nullptr : regex.stages.front().as<ExprStage>();
    ASSERT_NE(regex_stage, nullptr);
    EXPECT_EQ(mentioned_names(regex_stage->expr), (MentionedNames{"x+"}));
    EXPECT_TRUE(mentioned_names(Expr::literal(Value::make_int(4))).empty());
}

}  // namespace
}  // namespace tolvo
