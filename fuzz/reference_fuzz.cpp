// Reference texts, as a document's data may hold them, read back through the locator reader over
// a small JSON document, and through the link-target helpers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/url/link_target.h"
#include "exec/run/document_reference.h"
#include "exec/run/frame.h"
#include "formats/json/adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto adapter = tolvo::parse_json(R"({"a": {"b": {"c": 1}}, "d": [{"e": 2}]})");
    if (!adapter) return 0;
    tolvo::push_run_frame();
    for (tolvo::NodeId node = 0; node < 4; ++node) (void)tolvo::resolve_document_reference(*adapter, text, node);
    tolvo::pop_run_frame();
    (void)tolvo::current_run_slice();
    (void)tolvo::take_run_error();
    (void)tolvo::resolve_link_target(text, std::string_view("/data/sub/a.json"));
    (void)tolvo::normalize_link_target(text);
    return 0;
}
