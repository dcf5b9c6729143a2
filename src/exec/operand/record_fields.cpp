// Record field lists evaluated for one capsa, and nested queries folded into one value.

#include <string>

#include "core/syntax/operand_utils.h"
#include "core/value/text.h"
#include "exec/navigate/path_driver.h"
#include "exec/operand/compare.h"
#include "exec/operand/operand.h"
#include "exec/run/provenance_scope.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

struct FieldEval {
    const Adapter& adapter;
    NodeId node;
    QueryState* query_state;
    const OperandScope& scope;
    bool provenance;

    Value value(const Expr& expr) const { return eval_operand_value(adapter, node, expr, query_state, {}, scope); }

    // The field's value written into its place, and with `provenance` kept its provenance too.
    void into(const Expr& expr, Value& place, Provenance* origin) const {
        const bool keep = provenance && origin;
        // A field of the node itself comes from the node alone.
        if (read_current_field(adapter, node, expr, scope, place)) {
            if (keep) *origin = provenance_of_node(node, current_ord());
            return;
        }
        if (!keep) {
            place = value(expr);
            return;
        }
        auto [v, set] = collect_provenance([&] { return value(expr); });
        place = std::move(v);
        *origin = provenance_from_entries(std::move(set));
    }
};

// The fields as a list: a name given twice is kept twice, each field with its provenance.
class FieldListOut {
public:
    explicit FieldListOut(std::vector<FieldEntry>& fields) : fields_(fields) {}
    Value& add(std::string name) {
        fields_.push_back(FieldEntry{std::move(name), Value(), Provenance{}});
        return fields_.back().value;
    }
    Provenance* provenance() { return &fields_.back().provenance; }
    bool has(std::string_view name) const {
        for (const FieldEntry& field : fields_)
            if (field.name == name) return true;
        return false;
    }

private:
    std::vector<FieldEntry>& fields_;
};

// The fields as a record, without provenance, written over the entries a record already holds so
// that a record made again and again keeps its storage. `merged`: a name given again takes the
// first one's place, with the last one's value. The place `add` gives may still hold an earlier
// value: the caller writes the field's value over it.
class RecordOut {
public:
    RecordOut(Record& record, bool merged) : record_(record), merged_(merged) {}
    Value& add(std::string_view name) {
        if (merged_)
            for (std::size_t i = 0; i < used_; ++i)
                if (record_[i].name == name) return record_[i].value;
        if (used_ == record_.size()) {
            record_.push_back(RecordEntry{std::string(name), Value()});
            return record_[used_++].value;
        }
        RecordEntry& entry = record_[used_++];
        if (entry.name != name) entry.name.assign(name);
        return entry.value;
    }
    Provenance* provenance() { return nullptr; }
    bool has(std::string_view name) const {
        for (std::size_t i = 0; i < used_; ++i)
            if (record_[i].name == name) return true;
        return false;
    }
    // Drops the entries of an earlier record past the fields written.
    void finish() { record_.erase(record_.begin() + static_cast<std::ptrdiff_t>(used_), record_.end()); }

private:
    Record& record_;
    bool merged_;
    std::size_t used_ = 0;
};

// The number of fields a list gives, a pairwise field counted as one.
std::size_t listed_fields(std::span<const CommandArg> fields) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < fields.size(); ++i, ++count) {
        const ArgLiteral* literal = fields[i].as<ArgLiteral>();
        if (literal && literal->value.is_text()) ++i;  // the name's value follows it
    }
    return count;
}

// Evaluates the field list in order into `out`; the message of the first failure.
template <class Out>
std::expected<void, std::string> gather_fields(std::span<const CommandArg> fields, const FieldEval& eval, Out& out) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const CommandArg& arg = fields[i];
        if (const ArgLiteral* literal = arg.as<ArgLiteral>()) {
            if (!literal->value.is_text()) {
                out.add(std::string()) = literal->value;
                continue;
            }
            // The value that follows the name; a name last, or followed by another kind of
            // argument (which it takes), gives Null.
            Value& place = out.add(literal->value.as_text());
            const CommandArg* next = i + 1 < fields.size() ? &fields[++i] : nullptr;
            if (const ArgExpr* e = next ? next->as<ArgExpr>() : nullptr) eval.into(e->expr, place, out.provenance());
            else if (const ArgLiteral* l = next ? next->as<ArgLiteral>() : nullptr) place = l->value;
            else place = Value();
        } else if (const ArgExpr* e = arg.as<ArgExpr>()) {
            Value& place = out.add(implicit_field_name(e->expr).value_or(std::string()));
            eval.into(e->expr, place, out.provenance());
        } else if (const ArgPairwise* pairs = arg.as<ArgPairwise>()) {
            const Value names = eval.value(pairs->names);
            Value values;
            Provenance provenance;
            eval.into(pairs->values, values, &provenance);
            if (!names.is_list())
                return std::unexpected("the pairwise field takes a list of names on the left of '=', not " +
                                       describe_value(names));
            if (!values.is_list())
                return std::unexpected("the pairwise field takes a list of values on the right of '=', not " +
                                       describe_value(values));
            const ValueList& name_list = names.as_list();
            const ValueList& value_list = values.as_list();
            if (name_list.size() != value_list.size())
                return std::unexpected("the pairwise field's names and values differ in number, " +
                                       std::to_string(name_list.size()) + " and " + std::to_string(value_list.size()));
            for (std::size_t k = 0; k < name_list.size(); ++k) {
                std::string name = value_display(name_list[k]);
                if (out.has(name)) return std::unexpected("'" + name + "' is already a field of the record");
                out.add(std::move(name)) = value_list[k];
                if (Provenance* origin = out.provenance()) *origin = provenance_detached_copy(provenance);
            }
        }
    }
    return {};
}

}  // namespace

std::expected<std::vector<FieldEntry>, std::string> eval_record_fields(std::span<const CommandArg> fields,
                                                                      const Adapter& adapter, NodeId node,
                                                                      QueryState* query_state,
                                                                      const OperandScope& scope, bool provenance) {
    const FieldEval eval{adapter, node, query_state, scope, provenance};
    std::vector<FieldEntry> out;
    out.reserve(fields.size());
    FieldListOut list(out);
    if (auto gathered = gather_fields(fields, eval, list); !gathered) return std::unexpected(std::move(gathered.error()));
    return out;
}

std::expected<void, std::string> eval_record_into(std::span<const CommandArg> fields, const Adapter& adapter,
                                                  NodeId node, QueryState* query_state, const OperandScope& scope,
                                                  bool merged, Record& record) {
    const FieldEval eval{adapter, node, query_state, scope, false};
    if (record.capacity() == 0) record.reserve(listed_fields(fields));
    RecordOut out(record, merged);
    std::expected<void, std::string> gathered = gather_fields(fields, eval, out);
    out.finish();
    return gathered;
}

std::optional<CurrentFieldsRecord> current_fields_record(std::span<const CommandArg> fields,
                                                         const OperandScope& scope) {
    CurrentFieldsRecord plan;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string name;
        const ArgExpr* read = nullptr;
        if (const ArgLiteral* literal = fields[i].as<ArgLiteral>()) {
            // A name must be followed by the operand it names.
            if (!literal->value.is_text() || i + 1 == fields.size()) return std::nullopt;
            name = literal->value.as_text();
            read = fields[++i].as<ArgExpr>();
        } else if ((read = fields[i].as<ArgExpr>())) {
            name = implicit_field_name(read->expr).value_or(std::string());
        }
        const Projection* projection = read ? current_field_projection(read->expr, scope) : nullptr;
        if (!projection) return std::nullopt;
        // A name given twice is kept twice, or merged, by the general road.
        for (const auto& [earlier, unused] : plan.fields)
            if (earlier == name) return std::nullopt;
        plan.fields.emplace_back(std::move(name), projection);
    }
    return plan;
}

void current_fields_into(const CurrentFieldsRecord& plan, const Adapter& adapter, NodeId node, Record& record) {
    record.resize(plan.fields.size());
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        RecordEntry& entry = record[i];
        const auto& [name, projection] = plan.fields[i];
        if (entry.name != name) entry.name.assign(name);
        read_node_field(adapter, node, *projection, entry.value);
    }
}

std::pair<Value, Provenance> eval_subquery_value(const Query& query, const Adapter& adapter, NodeId start,
                                                 QueryState* query_state, const OperandScope& scope) {
    const OperandServices* services = operand_services();
    if (!services) {
        record_run_error("a nested query cannot run here: no query driver is installed for this run");
        return {Value(), Provenance{}};
    }
    QueryOutcome outcome = services->run_query(query, adapter, start, query_state, &scope);
    if (!outcome.scalar_mode) {
        ProvenanceSet entries;
        const std::uint32_t ord = current_ord();
        for (const Capsa& capsa : outcome.capsae) provenance_add_entry(entries, capsa.node, ord);
        return {Value::make_int(static_cast<std::int64_t>(outcome.capsae.size())), provenance_from_entries(std::move(entries))};
    }
    if (outcome.capsae.empty()) return {Value(), Provenance{}};
    if (outcome.capsae.size() == 1) {
        Capsa& only = outcome.capsae.front();
        return {only.topic ? std::move(*only.topic) : Value(), std::move(only.provenance)};
    }
    ValueList values;
    std::vector<Provenance> provenances;
    values.reserve(outcome.capsae.size());
    provenances.reserve(outcome.capsae.size());
    for (Capsa& capsa : outcome.capsae) {
        values.push_back(capsa.topic ? std::move(*capsa.topic) : Value());
        provenances.push_back(std::move(capsa.provenance));
    }
    return {make_list_value(std::move(values)), merge_provenances(std::move(provenances))};
}

}  // namespace tolvo
