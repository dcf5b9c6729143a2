#include "core/syntax/operand_utils.h"

#include "core/syntax/unparse.h"
#include "core/value/text.h"

namespace tolvo {

namespace {

// A path names the key of the property or metadata its last step reads.
std::optional<std::string> projection_name(const std::optional<Projection>& projection) {
    if (projection && projection->key) return *projection->key;
    return std::nullopt;
}

std::optional<std::string> register_name(const RegisterRef& ref) {
    if (ref.form == RegisterForm::Named) return ref.name;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> implicit_field_name(const Expr& operand) {
    if (const auto* path = operand.as<PathExpr>()) return projection_name(path->branch.projection);
    if (const auto* recall = operand.as<RecallExpr>()) return register_name(recall->reg);
    if (const auto* peer = operand.as<PeerRegExpr>()) return register_name(peer->reg);
    if (const auto* field = operand.as<FieldExpr>()) return field->name;
    if (const auto* meta = operand.as<ValueMetaExpr>()) return meta->key;
    if (operand.is<OrdinalExpr>()) return std::string("ordinal");
    if (const auto* edge = operand.as<EdgeExpr>()) {
        if (auto name = projection_name(edge->projection)) return name;
        return std::string("edge");
    }
    if (const auto* edges = operand.as<EdgesExpr>()) {
        if (auto name = projection_name(edges->projection)) return name;
        return std::string("edges");
    }
    if (const auto* outer = operand.as<OuterExpr>()) {
        if (!outer->branch) return std::nullopt;
        return projection_name(outer->branch->projection);
    }
    if (const auto* context = operand.as<ContextExpr>()) return projection_name(context->projection);
    return std::nullopt;
}

std::string value_display_text(const Value& value) {
    if (value.is_list() || value.is_record()) return value_json_text(value);
    return value_display(value);
}

std::string unparse_path(std::span<const PathItem> steps) {
    std::string text;
    for (const PathItem& item : steps) text += unparse_step(item);
    return text;
}

}  // namespace tolvo
