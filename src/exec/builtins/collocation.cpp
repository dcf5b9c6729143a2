#include "exec/builtins/collocation.h"

#include <cmath>
#include <optional>
#include <string>

#include "core/value/read.h"
#include "exec/builtins/args.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

bool is_dice(std::string_view name) { return name == "dice" || name == "log_dice" || name == "logdice"; }

std::optional<double> literal_count(const CommandArg& arg) {
  const ArgLiteral* lit = arg.as<ArgLiteral>();
  return lit ? value_as_f64(lit->value) : std::nullopt;
}

}  // namespace

bool is_collocation_measure(std::string_view name) {
  return name_in(name, {"mi", "t_score", "tscore", "dice", "log_dice", "logdice"});
}

Value eval_collocation_measure(const Command& call, const Value& topic) {
  const std::string& name = call.name;
  const std::size_t required = is_dice(name) ? 2 : 3;
  if (call.args.size() < required) {
    // The two-count measures name the form their own argument count reads.
    if (is_dice(name))
      record_run_error(name + " takes the two words' counts \u2014 " + name + "(fx; fy), " + name +
                       "(::fxy; ::fx; ::fy)");
    else
      record_run_error(name + " takes the two words' counts and the corpus size \u2014 " + name + "(fx; fy; n), " +
                       name + "(::fxy; ::fx; ::fy; ::n)");
    return Value::null();
  }
  double in[4] = {0, 0, 0, 0};
  std::size_t next = 0;
  if (call.args.size() == required) {
    std::optional<double> fxy = value_as_f64(topic);
    if (!fxy) return Value::null();
    in[next++] = *fxy;
  }
  for (std::size_t i = 0; next < required + 1; ++i, ++next) {
    std::optional<double> x = literal_count(call.args[i]);
    if (!x) return Value::null();
    in[next] = *x;
  }
  const double fxy = in[0], fx = in[1], fy = in[2], n = in[3];
  if (!(fxy > 0 && fx > 0 && fy > 0 && fxy <= fx && fxy <= fy)) return Value::null();
  if (!is_dice(name) && !(n > 0)) return Value::null();
  double r = 0;
  if (name == "dice") r = 2 * fxy / (fx + fy);
  else if (is_dice(name)) r = 14 + std::log2(2 * fxy / (fx + fy));
  else if (name == "mi") r = std::log2(n * fxy / (fx * fy));
  else r = (fxy - fx * fy / n) / std::sqrt(fxy);
  return std::isfinite(r) ? Value::make_float(r) : Value::null();
}

}  // namespace tolvo
