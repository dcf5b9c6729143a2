#include "exec/operand/registers.h"

#include "core/value/register_keys.h"

namespace tolvo {

namespace {

// The register a single-register selector picks, or none.
const RegisterEntry* select_one(std::span<const RegisterEntry> registers, const RegisterRef& selector) {
    switch (selector.form) {
    case RegisterForm::Newest:
        return registers.empty() ? nullptr : &registers.back();
    case RegisterForm::Position: {
        const std::uint64_t index = selector.position == 0 ? 0 : selector.position - 1;
        return index < registers.size() ? &registers[index] : nullptr;
    }
    case RegisterForm::Named:
        for (auto it = registers.rbegin(); it != registers.rend(); ++it)
            if (it->name && *it->name == selector.name) return &*it;
        return nullptr;
    default:
        return nullptr;
    }
}

bool is_single(RegisterForm form) {
    return form == RegisterForm::Newest || form == RegisterForm::Position || form == RegisterForm::Named;
}

// One field of a view: its name and the register that supplies it (the newest of the name).
struct ViewField {
    std::string name;
    const RegisterEntry* entry;
};

std::vector<ViewField> group_view(std::span<const RegisterEntry> registers, bool with_positions) {
    std::vector<ViewField> fields;
    for (std::size_t i = 0; i < registers.size(); ++i) {
        const RegisterEntry& entry = registers[i];
        std::string name;
        if (entry.name) {
            name = *entry.name;
        } else if (with_positions) {
            name = "." + std::to_string(i + 1);
        } else {
            continue;
        }
        bool replaced = false;
        for (ViewField& field : fields) {
            if (field.name == name) {
                field.entry = &entry;
                replaced = true;
                break;
            }
        }
        if (!replaced) fields.push_back({std::move(name), &entry});
    }
    return fields;
}

// The provenances an aggregate selector groups, each under its part name.
ProvenancePartList aggregate_parts(std::span<const RegisterEntry> registers, RegisterForm form) {
    ProvenancePartList parts;
    if (form == RegisterForm::Values) {
        for (std::size_t i = 0; i < registers.size(); ++i)
            parts.push_back({std::to_string(i), registers[i].provenance});
        return parts;
    }
    for (ViewField& field : group_view(registers, form == RegisterForm::AllFields))
        parts.push_back({std::move(field.name), field.entry->provenance});
    return parts;
}

}  // namespace

Value read_register(std::span<const RegisterEntry> registers, const RegisterRef& selector) {
    if (is_single(selector.form)) {
        const RegisterEntry* entry = select_one(registers, selector);
        return entry ? entry->value : Value::null();
    }
    if (selector.form == RegisterForm::Values) {
        ValueList values;
        values.reserve(registers.size());
        for (const RegisterEntry& entry : registers) values.push_back(entry.value);
        return Value::make_list(std::move(values));
    }
    Record record;
    for (ViewField& field : group_view(registers, selector.form == RegisterForm::AllFields))
        record.push_back({std::move(field.name), field.entry->value});
    return Value::make_record(std::move(record));
}

ProvenanceSet merge_origins(std::span<const ProvenanceSet> parts) {
    ProvenanceSet merged;
    for (const ProvenanceSet& part : parts) provenance_absorb(merged, part);
    return merged;
}

ProvenanceSet read_register_origin(std::span<const RegisterEntry> registers, const RegisterRef& selector) {
    if (is_single(selector.form)) {
        const RegisterEntry* entry = select_one(registers, selector);
        return entry ? static_cast<const ProvenanceSet&>(entry->provenance) : ProvenanceSet{};
    }
    ProvenanceSet merged;
    for (const ProvenancePart& part : aggregate_parts(registers, selector.form))
        provenance_absorb(merged, part.provenance);
    return merged;
}

Provenance read_register_provenance(std::span<const RegisterEntry> registers, const RegisterRef& selector) {
    if (is_single(selector.form)) {
        const RegisterEntry* entry = select_one(registers, selector);
        return entry ? entry->provenance : Provenance{};
    }
    return provenance_union(aggregate_parts(registers, selector.form));
}

Provenance read_register_provenance_key(std::span<const RegisterEntry> registers,
                                        const RegisterRef& selector, std::string_view key) {
    if (is_single(selector.form)) {
        if (const RegisterEntry* entry = select_one(registers, selector))
            return provenance_part(entry->provenance, key);
    }
    return provenance_part(read_register_provenance(registers, selector), key);
}

Record registers_as_fields(std::span<const RegisterEntry> registers) {
    Record record;
    for (ViewField& field : group_view(registers, false))
        record.push_back({std::move(field.name), field.entry->value});
    return record;
}

ProvenancePartList registers_provenance_map(std::span<const RegisterEntry> registers) {
    return aggregate_parts(registers, RegisterForm::Fields);
}

std::pair<Record, Provenance> record_with_provenance(std::vector<FieldEntry> fields) {
    Record record;
    ProvenancePartList parts;
    record.reserve(fields.size());
    parts.reserve(fields.size());
    for (FieldEntry& field : fields) {
        record.push_back({field.name, std::move(field.value)});
        parts.push_back({std::move(field.name), std::move(field.provenance)});
    }
    return {std::move(record), provenance_union(std::move(parts))};
}

std::vector<std::pair<std::optional<std::string>, std::string>> register_keys(
    std::span<const RegisterEntry> registers) {
    std::vector<std::pair<std::optional<std::string>, std::string>> keys;
    keys.reserve(registers.size());
    for (const RegisterEntry& entry : registers) keys.emplace_back(entry.name, value_key_text(entry.value));
    return keys;
}

}  // namespace tolvo
