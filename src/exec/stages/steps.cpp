#include "exec/stages/steps.h"

#include "exec/commands/context_command.h"
#include "exec/run/frame.h"
#include "exec/render/serialize.h"

namespace tolvo {

std::vector<std::string> closing_column_names(const Command& call) {
  std::vector<std::string> names;
  if (call.name != "csv" && call.name != "pretty" && call.name != "table") return names;
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    const CommandArg& arg = call.args[i];
    if (const ArgNamed* named = arg.as<ArgNamed>(); named && i == 0 && call.name == "csv" && named->name == "delimiter")
      continue;
    if (const ArgLiteral* lit = arg.as<ArgLiteral>(); lit && lit->value.is_text()) names.push_back(lit->value.as_text());
  }
  return names;
}

Value column_record(const Adapter& adapter, NodeId node, const std::vector<std::string>& columns) {
  Record record;
  record.reserve(columns.size());
  for (const std::string& column : columns)
    record.push_back(RecordEntry{column, adapter.property(node, column).value_or(Value::null())});
  return Value::make_record(std::move(record));
}

Value aggregate_input_value(const Adapter& adapter, const Capsa& capsa, const std::string& name,
                            const std::vector<std::string>& columns) {
  if (capsa.topic) return *capsa.topic;
  if (name == "#") return node_to_value(adapter, capsa.node);
  if (!columns.empty()) return column_record(adapter, capsa.node, columns);
  std::optional<std::string> node_name = adapter.name(capsa.node);
  return node_name ? Value::make_text(std::move(*node_name)) : Value::null();
}

ProvenanceSet item_provenance(const Capsa& capsa) {
  if (!capsa.topic) return provenance_entries_of_node(capsa.node, current_ord());
  return ProvenanceSet{capsa.provenance.entries, capsa.provenance.elided};
}

std::pair<Value, Provenance> gather_context_item(const Adapter& adapter, const Capsa& capsa) {
  return {capsa_value(adapter, capsa), capsa_provenance(capsa)};
}

}  // namespace tolvo
