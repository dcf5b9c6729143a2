#include <gtest/gtest.h>

#include <string>

#include "text/readers/conllu/parse.h"

namespace tolvo {
namespace {

std::string line_of(int fields, const std::string& id = "1") {
    std::string line = id;
    for (int i = 1; i < fields; ++i) line += "\t_";
    return line + "\n";
}

TEST(LooksLikeConllu, FirstDataLineDecides) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::string comments200 = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "# c\n";
        return s;
    }();
    for (const Case& c : {
             Case{line_of(10), true},
             Case{line_of(9), false},
             Case{"# global.columns = A B C D E F G H I\n" + line_of(9), true},
             Case{"# global.columns = ID\n" + line_of(2), true},
             Case{"\r\n   \n# x = y\r\n" + line_of(10, "3-4"), true},
             Case{line_of(10, "5.1"), true},
             Case{line_of(10, "+7"), true},
             Case{line_of(10, "-1"), false},
             Case{line_of(10, "a"), false},
             Case{line_of(10, "1-"), false},
             Case{line_of(10, "4294967296"), false},
             Case{line_of(9) + line_of(10), false},
             Case{" # c\n" + line_of(10), false},
             Case{comments200 + line_of(10), false},
             Case{comments200.substr(4) + line_of(10), true},
             Case{"", false},
         }) {
        EXPECT_EQ(looks_like_conllu(c.text), c.expected) << c.text.substr(0, 60);
    }
}

}  // namespace
}  // namespace tolvo
