// The output closings of a pipeline: each capsa becomes one written text,
// from its node's subtree when it has no topic, else from its topic.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/error.h"
#include "core/value/value.h"
#include "exec/run/capsa.h"

namespace tolvo {

enum class RenderKind : std::uint8_t { Markdown = 0, Html = 1, Text = 2, Vemra = 3, Conllu = 4, None = 255 };

// "md" and "markdown", "html", "txt", "text" and "plain", "vmd" and
// "vemra", "conllu"; anything else (compared exactly) is None.
RenderKind render_kind_from_name(std::string_view name);

// The values' display texts in the kind's layout, with one final line feed
// when the text is not empty.
std::string render_values(const std::vector<Value>& values, RenderKind kind);

// The names of the output closings: markdown, html, vemra, conllu, json,
// jsonl, xml, lusp, link.
bool is_output_closing(std::string_view name);

// The closing applied to every capsa in place: the written text becomes its
// topic (for link, the node's "link" property) and its provenance becomes
// the capsa's own. A form whose writer is not built yet gives an
// "unsupported" error; nothing is recorded on the run. A lusp document that
// cannot be written is recorded on the run and leaves a Null topic.
std::expected<CapsaList, TolvoError> apply_output_closing(std::string_view name, CapsaList capsae,
                                                          const Adapter& adapter);

// The closing's items as result lines: a text topic as it is, any other
// topic in its text form.
std::expected<std::vector<std::string>, TolvoError> output_closing_lines(std::string_view name,
                                                                          CapsaList capsae,
                                                                          const Adapter& adapter);

}  // namespace tolvo
