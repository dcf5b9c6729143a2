// Any text through the lusp pipeline: the lexer in every dialect, the library readers, the
// compiler, denormalisation, unbuild, and the adapter over the three file kinds, whose every
// node must answer. Failures are returned errors, never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/lusp/adapter.h"
#include "libs/lusp/compiler.h"
#include "libs/lusp/denormalize.h"
#include "libs/lusp/library.h"
#include "libs/lusp/stream.h"
#include "libs/lusp/unbuild.h"

namespace {

void walk(const tolvo::LuspAdapter& adapter) {
  for (tolvo::NodeId node = 0; adapter.contains(node); ++node) {
    (void)adapter.locator(node);
    (void)adapter.default_value(node);
    (void)adapter.metadata(node, "sources");
    (void)adapter.metadata(node, "source-uri");
    (void)adapter.node_identities(node);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace tolvo::lusp;
  for (LexDialect dialect : {LexDialect::Lusp, LexDialect::Pusp, LexDialect::Busp})
    if (auto lines = read_lusp_stream(text, dialect))
      for (const LuspLine& line : *lines) (void)line_debug(line);
  (void)parse_type_library(text);
  (void)parse_unit_library(text);
  LuspResolver resolver;
  if (auto compiled = compile_lusp_text(text, resolver)) {
    if (auto canonical = denormalize_stream(*compiled)) (void)unbuild(*canonical);
  }
  (void)unbuild(text);
  if (auto adapter = tolvo::LuspAdapter::open_lusp_source(text, std::nullopt)) walk(*adapter);
  if (auto adapter = tolvo::LuspAdapter::open_wusp_stream(text, std::nullopt)) walk(*adapter);
  if (auto adapter = tolvo::LuspAdapter::open_musp_stream(text, std::nullopt)) walk(*adapter);
  return 0;
}
