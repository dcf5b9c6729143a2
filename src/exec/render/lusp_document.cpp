#include "exec/render/lusp_document.h"

#include <atomic>

#include "exec/run/frame.h"

namespace tolvo {
namespace {

std::atomic<LuspEmitter> g_lusp_emitter{nullptr};

}  // namespace

void set_lusp_emitter(LuspEmitter emitter) { g_lusp_emitter.store(emitter, std::memory_order_release); }

std::optional<std::string> lusp_document(std::span<const Value> values) {
  const LuspEmitter emitter = g_lusp_emitter.load(std::memory_order_acquire);
  if (!emitter) {
    record_run_error("emitting lusp: no lusp writer is installed");
    return std::nullopt;
  }
  std::expected<std::string, std::string> text = emitter(values);
  if (!text) {
    record_run_error(std::move(text.error()));
    return std::nullopt;
  }
  return std::move(*text);
}

}  // namespace tolvo
