#include "core/syntax/visitor.h"

#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"

namespace tolvo {
namespace {

Query parsed(const char* text) {
    auto query = parse_query_text(text);
    EXPECT_TRUE(query) << text << ": " << query.error().display();
    return query ? std::move(*query) : Query{};
}

struct ShellCase {
    const char* query;
    bool uses_sh;
};

class UsesShCommand : public ::testing::TestWithParam<ShellCase> {};

TEST_P(UsesShCommand, FindsShAnywhere) {
    EXPECT_EQ(uses_sh_command(parsed(GetParam().query)), GetParam().uses_sh) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsesShCommand,
    ::testing::Values(ShellCase{"/a | sh", true},
                      ShellCase{"/a", false},
                      ShellCase{"/a $| sh", true},
                      ShellCase{"/a[(@(1) $| sh) = 1]", true},
                      ShellCase{"/a | .x(/b | sh)", true},
                      ShellCase{"/a <=> /b | sh", true},
                      ShellCase{"/a | %(k = (@(1) | sh))", true},
                      ShellCase{"/a | $_ +| sh", true},
                      ShellCase{"/a | py:sh", false}));

struct CommandsCase {
    const char* query;
    std::vector<std::pair<std::string, bool>> found;
};

class CollectEnvironmentCommands : public ::testing::TestWithParam<CommandsCase> {};

TEST_P(CollectEnvironmentCommands, InWalkOrder) {
    std::vector<std::pair<std::string, bool>> found;
    for (const EnvironmentCommandUse& use : collect_environment_commands(parsed(GetParam().query)))
        found.emplace_back(use.name, use.aggregate);
    EXPECT_EQ(found, GetParam().found) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectEnvironmentCommands,
    ::testing::Values(CommandsCase{"/a | py:clean", {{"py:clean", false}}},
                      CommandsCase{"/a @| py:clean", {{"py:clean", true}}},
                      CommandsCase{"/a @| py:clean @| py:clean", {{"py:clean", true}, {"py:clean", true}}},
                      CommandsCase{"/a | :clean", {}},
                      CommandsCase{"/a <=> /b | q:one | .x(/c | r:two)", {{"q:one", false}, {"r:two", false}}},
                      CommandsCase{"/a[(/b | py:go) = 1] | py:after", {{"py:go", false}, {"py:after", false}}}));

TEST(CollectEnvironmentCommands, CopiesTheArguments) {
    auto uses = collect_environment_commands(parsed("/a | py:clean(1, 'x')"));
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].args.size(), 2u);
}

// The default descent reaches every expression once, in written order; a literal argument of a
// command is a value, not an expression.
TEST(QueryVisitor, DefaultDescentVisitsEachExpressionOnce) {
    class Literals final : public QueryVisitor {
    public:
        void visit_expr(const Expr& expr) override {
            if (const LiteralExpr* literal = expr.as<LiteralExpr>()) seen.push_back(literal->value.as_int());
            walk_expr(*this, expr);
        }
        std::vector<std::int64_t> seen;
    };
    Literals walk;
    walk_query(walk, parsed("/a[::x = 1][(2 ?? 3) = 4] | .r(5 + 6) | %(k = 7 + 8, j = 9)"));
    EXPECT_EQ(walk.seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace tolvo
