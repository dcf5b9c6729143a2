#include "libs/lusp/config.h"

#include <filesystem>

#include "libs/lusp/compiler.h"
#include "libs/lusp/denormalize.h"
#include "libs/lusp/text.h"

namespace tolvo::lusp {

std::expected<LuspConfig, LuspError> load_lusp_source(std::string_view text, std::optional<std::string> base_dir) {
  std::string canonical;
  {
    LuspResolver resolver;
    std::expected<std::string, LuspError> compiled = compile_lusp_text(text, resolver);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    std::expected<std::string, LuspError> expanded = denormalize_stream(*compiled);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    canonical = std::move(*expanded);
  }
  LuspConfig config;
  config.base_dir = std::move(base_dir);
  std::string_view rest = canonical;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t apostrophe = line.find('\'');
    if (apostrophe == std::string_view::npos) continue;
    const std::size_t eq = find_unquoted_assignment(line, apostrophe + 1);
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(apostrophe + 1, eq - apostrophe - 1);
    const std::string_view value = line.substr(eq + 1);
    if (key == "/cache::dir" && !value.empty()) {
      if (value.starts_with('/') || !config.base_dir) config.cache_dir = std::string(value);
      else config.cache_dir = (std::filesystem::path(*config.base_dir) / std::string(value)).string();
    } else if (key.size() >= 13 && key.starts_with("/registries::")) {
      std::string_view name = key.substr(13);
      std::string unquoted;
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        const std::string_view inner = name.substr(1, name.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
          unquoted += inner[i];
          if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
        }
      } else {
        unquoted = std::string(name);
      }
      config.registries[unquoted] = std::string(value);
    }
  }
  return config;
}

}  // namespace tolvo::lusp
