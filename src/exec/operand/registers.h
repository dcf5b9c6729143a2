#pragma once

// Reading a capsa's registers back: by selector, with the provenance of what is read, as the
// record views, and as the key texts that tell capsae with different registers apart.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"
#include "exec/operand/operand.h"
#include "exec/run/capsa.h"
#include "exec/run/provenance.h"

namespace tolvo {

Value read_register(std::span<const RegisterEntry> registers, const RegisterRef& selector);
ProvenanceSet read_register_origin(std::span<const RegisterEntry> registers, const RegisterRef& selector);
Provenance read_register_provenance(std::span<const RegisterEntry> registers, const RegisterRef& selector);
Provenance read_register_provenance_key(std::span<const RegisterEntry> registers,
                                        const RegisterRef& selector, std::string_view key);

// The `Fields` view: named registers as fields, each at the place of its name's first register
// with the newest value.
Record registers_as_fields(std::span<const RegisterEntry> registers);
ProvenancePartList registers_provenance_map(std::span<const RegisterEntry> registers);

// A record together with its provenance, each field's provenance kept as the part of its name.
std::pair<Record, Provenance> record_with_provenance(std::vector<FieldEntry> fields);

std::vector<std::pair<std::optional<std::string>, std::string>> register_keys(
    std::span<const RegisterEntry> registers);

ProvenanceSet merge_origins(std::span<const ProvenanceSet> parts);

}  // namespace tolvo
