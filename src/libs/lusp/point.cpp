// Data point lines of the compiler: the canonical annotation text and the choice of a union
// alternative by the value.
#include <algorithm>

#include "libs/lusp/compiler_state.h"
#include "libs/lusp/schema.h"
#include "libs/lusp/units.h"

namespace tolvo::lusp {
namespace {

int form_rank(ConstraintForm form) {
  switch (form) {
    case ConstraintForm::Pattern: return 0;
    case ConstraintForm::Range: return 1;
    case ConstraintForm::Enum: return 2;
    case ConstraintForm::Length: return 3;
    case ConstraintForm::Span: return 4;
  }
  return 5;
}

std::string render_provenance(std::string_view text) {
  std::string out = "?";
  bool first = true;
  for (;;) {
    const std::size_t semi = text.find(';');
    const std::string_view item = text.substr(0, semi);
    if (!first) out += ';';
    first = false;
    if (item.starts_with('+')) {
      out.append(item);
    } else {
      std::string_view head = item;
      std::optional<std::string_view> fragment;
      if (const std::size_t hash = item.rfind('#'); hash != std::string_view::npos) {
        fragment = item.substr(hash + 1);
        head = item.substr(0, hash);
      }
      if (const std::size_t at = head.find('@'); at != std::string_view::npos) {
        out.append(head.substr(0, at));
        out += '@';
        out += normalize_utc_timestamp(head.substr(at + 1));
      } else {
        out.append(head);
      }
      if (fragment) {
        out += '#';
        out.append(*fragment);
      }
    }
    if (semi == std::string_view::npos) return out;
    text.remove_prefix(semi + 1);
  }
}

// Blanks, double quotes and "=" in an annotation would end or split the key of the data line.
bool breaks_data_line(std::string_view text) { return text.find_first_of(" \t\"=") != std::string_view::npos; }

struct UnionCandidate {
  const std::string* name;
  const std::vector<Constraint>* constraints;
  const std::optional<std::string>* unit;
};

std::expected<Annotation, LuspError> choose_alternative(CompilerState& state, const Annotation& pending,
                                                        std::string_view value) {
  std::vector<UnionCandidate> candidates;
  candidates.push_back({&pending.type_name, &pending.constraints, &pending.unit});
  for (const UnionAlternative& alt : pending.alternatives) candidates.push_back({&alt.path, &alt.constraints, &alt.unit});
  for (const UnionCandidate& c : candidates) {
    std::expected<ResolvedType, LuspError> resolved =
        resolve_schema_type_parts(*c.name, *c.constraints, std::nullopt, state.resolver, state.registry);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // The check reads the resolved constraints themselves, so that a range or length after a
    // span is kept.
    if (resolved->constraints.empty() || check_constraint_list(resolved->constraints, value)) {
      Annotation chosen;
      chosen.type_name = *c.name;
      chosen.constraints = *c.constraints;
      chosen.unit = *c.unit;
      chosen.provenance = pending.provenance;
      return chosen;
    }
  }
  return std::unexpected(LuspError::app(AppError::TypeMismatch));
}

}  // namespace

std::string render_annotation(const Annotation& a, const std::optional<std::string>& provenance) {
  std::string out = "!";
  if (!a.type_name.empty()) out += a.type_name;
  else if (!a.unit) out += "str";
  if (!a.constraints.empty()) {
    std::vector<const Constraint*> order;
    for (const Constraint& c : a.constraints) order.push_back(&c);
    std::stable_sort(order.begin(), order.end(),
                     [](const Constraint* x, const Constraint* y) { return form_rank(x->form) < form_rank(y->form); });
    out += '(';
    for (const Constraint* c : order) out += render_constraint(*c);
    out += ')';
  }
  if (a.unit) {
    out += ':';
    out += canonical_unit_text(*a.unit).value_or(*a.unit);
  }
  if (provenance) out += render_provenance(*provenance);
  else if (a.provenance) out += render_provenance(*a.provenance);
  return out;
}

std::expected<void, LuspError> emit_data_point(CompilerState& state, const std::vector<std::string>& parts,
                                               std::string_view field, std::string value) {
  std::string annotation;
  if (!state.pending_annotation) {
    annotation = render_annotation(Annotation{}, state.pending_provenance);
  } else if (state.pending_annotation->alternatives.empty()) {
    annotation = render_annotation(*state.pending_annotation, state.pending_provenance);
  } else {
    std::expected<Annotation, LuspError> chosen = choose_alternative(state, *state.pending_annotation, value);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    annotation = render_annotation(*chosen, state.pending_provenance);
  }
  if (const std::size_t group = annotation.find('('); group != std::string::npos && breaks_data_line(annotation))
    return std::unexpected(LuspError::other("an inline constraint with a blank, '\"' or '=' cannot be written in a "
                                            "data point line: " + annotation));
  std::string line = std::move(annotation);
  line += '\'';
  line += join_parts(parts);
  line += "::";
  line.append(field);
  line += '=';
  line += value;
  return state.add_line(std::move(line));
}

}  // namespace tolvo::lusp
