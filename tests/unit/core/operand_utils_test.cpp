#include "core/operand_utils.h"

#include <gtest/gtest.h>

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
    out.push_back({"literal", Expr::literal(Value::make_int(1)), std::nullopt});
    out.push_back({"topic", Expr::topic(), std::nullopt});
    return out;
}

TEST(ImplicitFieldName, ByOperandKind) {
    for (const NameCase& c : cases()) EXPECT_EQ(implicit_field_name(c.operand), c.expected) << c.label;
}

}  // namespace
}  // namespace tolvo
