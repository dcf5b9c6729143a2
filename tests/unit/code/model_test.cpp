#include <gtest/gtest.h>

#include "code/model/code_model.h"

namespace tolvo {
namespace {

struct CalleeCase {
    std::string callee;
    std::optional<std::string> key;
    std::optional<std::string> receiver;
};

class Callee : public ::testing::TestWithParam<CalleeCase> {};

TEST_P(Callee, KeyAndReceiver) {
    const CalleeCase& c = GetParam();
    const std::optional<std::string_view> key = callee_key(c.callee);
    EXPECT_EQ(key ? std::optional<std::string>(*key) : std::nullopt, c.key);
    const std::optional<std::string_view> receiver = callee_receiver(c.callee);
    EXPECT_EQ(receiver ? std::optional<std::string>(*receiver) : std::nullopt, c.receiver);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Callee,
    ::testing::Values(CalleeCase{"scale", "scale", std::nullopt}, CalleeCase{"self.scale", "scale", std::nullopt},
                      CalleeCase{"Foo::new", "new", "Foo"}, CalleeCase{"obj?.run", "run", "obj"},
                      CalleeCase{"a.b.c", "c", "b"}, CalleeCase{"x.get()", std::nullopt, std::nullopt},
                      CalleeCase{"table[0]", std::nullopt, std::nullopt}, CalleeCase{"", std::nullopt, std::nullopt},
                      CalleeCase{"x->run", "run", std::nullopt}, CalleeCase{"super::f", "f", std::nullopt},
                      CalleeCase{".run", "run", std::nullopt}, CalleeCase{"foo().bar", "bar", std::nullopt},
                      CalleeCase{"this.init", "init", std::nullopt}, CalleeCase{"crate::m::f", "f", "m"},
                      CalleeCase{"println!", "println", std::nullopt}, CalleeCase{"$.ajax", "ajax", "$"},
                      CalleeCase{"Ζεύς.λέγω", "λέγω", "Ζεύς"}, CalleeCase{"(*fp)", std::nullopt, std::nullopt}));

struct CommentCase {
    std::string text;
    std::string cleaned;
};

class CleanComment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(CleanComment, Lines) { EXPECT_EQ(clean_comment_text(GetParam().text), GetParam().cleaned); }

INSTANTIATE_TEST_SUITE_P(Cases, CleanComment,
                         ::testing::Values(CommentCase{"/**\n * Adds two numbers.\n * Returns the sum.\n */",
                                                       "Adds two numbers.\nReturns the sum."},
                                           CommentCase{"/// one\n/// two", "one\ntwo"},
                                           CommentCase{"// a\n//\n// b", "a\n\nb"},
                                           CommentCase{"# note", "note"}, CommentCase{"/* x */", "x"},
                                           CommentCase{"//! inner", "inner"}, CommentCase{"/**/", ""},
                                           CommentCase{"\n\n", ""}));

TEST(CodeModel, EmptyTextIsTheRootAlone) {
    std::expected<CodeModel, CodeError> model = build_code_model("", "PY");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->nodes().size(), 1u);
    EXPECT_EQ(model->nodes()[0].end_line, 1u);
    EXPECT_EQ(model->nodes()[0].end_byte, 0u);
    EXPECT_EQ(model->default_value(0)->as_text(), "");
    EXPECT_EQ(model->locator(0), "/");
    EXPECT_FALSE(model->name(0));
    EXPECT_FALSE(model->metadata(0, "kind"));
    EXPECT_EQ(model->metadata(0, "lang")->as_text(), "python");
}

TEST(CodeModel, UnknownExtensionIsRefusedBeforeParsing) {
    EXPECT_EQ(build_code_model("x", "TXT").error().text(),
              "code: the code model has no reading for extension \"txt\" (rs, py, js, mjs, cjs, jsx, c, h)");
    EXPECT_EQ(build_code_model("x", "").error().text(),
              "code: the code model has no reading for extension \"\" (rs, py, js, mjs, cjs, jsx, c, h)");
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

TEST(CodeModel, LocatorsCountSameLabelledSiblings) {
    std::expected<CodeModel, CodeError> model =
        build_code_model("class Foo:\n    def run(self):\n        a()\n        b()\n", "py");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->nodes().size(), 5u);
    EXPECT_EQ(model->locator(1), "/Foo");
    EXPECT_EQ(model->locator(2), "/Foo/run");
    EXPECT_EQ(model->locator(3), "/Foo/run/call[1]");
    EXPECT_EQ(model->locator(4), "/Foo/run/call[2]");
    std::expected<CodeModel, CodeError> rust =
        build_code_model("struct Foo;\nimpl Foo { fn new() {} }\nfn main() { Foo::new(); }\n", "rs");
    ASSERT_TRUE(rust);
    // The call names new of the impl, the second top-level node labelled Foo.
    const std::vector<Link> links = rust->links(rust->nodes().size() - 1);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(rust->locator(links[0].node), "/Foo[2]/new");
}

}  // namespace
}  // namespace tolvo
