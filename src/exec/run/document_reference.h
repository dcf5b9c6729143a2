#pragma once

// Reading a reference that points out of the referring node's document back to a node of the
// arbor. The referring document's own locator comes from the node identities and the adapter's
// root locators; the target is found only among what is already open (the run's locator
// bindings, the adapter's locator lookup, its root locators and their children): nothing is
// opened or fetched. An inner path after "!/" comes from data, so it is read only as literal
// child names, never parsed as a query.

#include <string>
#include <string_view>
#include <variant>

#include "core/adapter/adapter.h"

namespace tolvo {

// Nothing to report, the node found, or the text of a reference that did not resolve.
using DocumentReference = std::variant<std::monostate, NodeId, std::string>;

// Limits of an inner path: its names and its length in bytes.
inline constexpr std::size_t kInnerPathNames = 32;
inline constexpr std::size_t kInnerPathBytes = 1024;

DocumentReference resolve_document_reference(const Adapter& adapter, std::string_view reference, NodeId referring);

}  // namespace tolvo
