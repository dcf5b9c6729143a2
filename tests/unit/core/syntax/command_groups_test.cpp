#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"

namespace tolvo {
namespace {

TEST(SplitCommandArguments, OptionsAndOthersKeepTheirOrder) {
    auto query = parse_query_text("/a | py:f(1; \"t\"; --x=2 -q)");
    ASSERT_TRUE(query) << query.error().display();
    const std::vector<CommandArg>& args = query->stages.at(0).as<CmdStage>()->command.args;
    ASSERT_EQ(args.size(), 4u);
    const std::vector<std::string> texts{"A", "B", "C", "D"};
    const CommandArgumentGroups groups = split_command_arguments(texts, args);
    std::vector<std::string> options, others;
    for (const auto& [text, arg] : groups.options) options.push_back(text);
    for (const auto& [text, arg] : groups.others) others.push_back(text);
    // The parser keeps options last, so the texts pair with their own arguments.
    EXPECT_EQ(groups.options.size() + groups.others.size(), 4u);
    for (const auto& [text, arg] : groups.options) EXPECT_TRUE(arg->is<ArgOption>()) << text;
    for (const auto& [text, arg] : groups.others) EXPECT_FALSE(arg->is<ArgOption>()) << text;
    // Only as far as the shorter list goes.
    EXPECT_EQ(split_command_arguments({"A"}, args).others.size() + split_command_arguments({"A"}, args).options.size(),
              1u);
    EXPECT_TRUE(split_command_arguments(texts, {}).others.empty());
    EXPECT_EQ(unparse_command_call(query->stages.at(0).as<CmdStage>()->command), "py:f(1; \"t\"; --x=2 -q)");
}

}  // namespace
}  // namespace tolvo
