#include "core/syntax/operand_utils.h"

#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"
#include "core/value/text.h"

namespace tolvo {
namespace {

Projection property(std::optional<std::string> key) { return {ProjectionKind::Property, std::move(key)}; }

struct NameCase {
    const char* label;
    Expr operand;
    std::optional<std::string> expected;
};

std::vector<NameCase> cases() {
    std::vector<NameCase> out;
    PathExpr path;
    path.branch.projection = property("title");
    out.push_back({"path with key", Expr{path}, "title"});
    out.push_back({"path without projection", Expr{PathExpr{}}, std::nullopt});
    PathExpr bare_prop;
    bare_prop.branch.projection = property(std::nullopt);
    out.push_back({"path projection without key", Expr{bare_prop}, std::nullopt});
    out.push_back({"named recall", Expr{RecallExpr{RegisterRef::named("n")}}, "n"});
    out.push_back({"positional recall", Expr{RecallExpr{RegisterRef::at(2)}}, std::nullopt});
    out.push_back({"newest recall", Expr{RecallExpr{RegisterRef::newest()}}, std::nullopt});
    PeerRegExpr peer;
    peer.reg = RegisterRef::named("p");
    out.push_back({"peer register", Expr{std::move(peer)}, "p"});
    FieldExpr field;
    field.name = "f";
    out.push_back({"field", Expr{std::move(field)}, "f"});
    ValueMetaExpr meta;
    meta.key = "source";
    out.push_back({"value meta", Expr{std::move(meta)}, "source"});
    out.push_back({"ordinal", Expr{OrdinalExpr{}}, "ordinal"});
    out.push_back({"edge", Expr{EdgeExpr{}}, "edge"});
    out.push_back({"edge property", Expr{EdgeExpr{property("weight")}}, "weight"});
    out.push_back({"edges", Expr{EdgesExpr{}}, "edges"});
    ContextExpr context;
    context.projection = property("k");
    out.push_back({"context", Expr{std::move(context)}, "k"});
    Branch served;
    served.projection = property("id");
    out.push_back({"outer", Expr{OuterExpr{std::move(served)}}, "id"});
    out.push_back({"literal", Expr::literal(Value::make_int(1)), std::nullopt});
    out.push_back({"topic", Expr::topic(), std::nullopt});
    return out;
}

TEST(ImplicitFieldName, ByOperandKind) {
    for (const NameCase& c : cases()) EXPECT_EQ(implicit_field_name(c.operand), c.expected) << c.label;
}

// Lists and records show as JSON for the context commands; everything else by its display form.
TEST(ValueDisplayText, JsonForCollectionsDisplayOtherwise) {
    const Value record = Value::make_record({{"a", Value::make_int(1)}, {"b", Value::make_text("x")}});
    EXPECT_EQ(value_display_text(record), value_json_text(record));
    EXPECT_NE(value_display_text(record), value_display(record));
    const Value list = Value::make_list({Value::make_int(1), Value::make_text("two")});
    EXPECT_EQ(value_display_text(list), value_json_text(list));
    const Value instant = Value::make_instant(Instant{1704067200, 0, 0});
    EXPECT_EQ(value_display_text(instant), value_display(instant));
    EXPECT_EQ(value_display_text(Value::make_text("plain")), "plain");
    EXPECT_EQ(value_display_text(Value::null()), "");
}

TEST(UnparsePath, StepsJoinedWithTheirOwnAxes) {
    EXPECT_EQ(unparse_path({}), "");
    for (const char* text : {"/a", "/a//b", "/store/b*/(/x$/)"}) {
        auto query = parse_query_text(text);
        ASSERT_TRUE(query) << text;
        EXPECT_EQ(unparse_path(query->branches.front().steps), text);
    }
}

}  // namespace
}  // namespace tolvo
