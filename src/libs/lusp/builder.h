// Writing a lusp document point by point: the caller declares the type libraries it uses and
// pushes data points with a canonical namepath, a type, an optional unit and a value text. Every
// part is checked when pushed; a refused call leaves the builder as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/lusp/error.h"

namespace tolvo::lusp {

// One source a point's provenance names: its declared identifier, an optional UTC timestamp
// and an optional identifier of the point within the source.
struct ProvenanceRef {
  std::string source_id;
  std::optional<std::string> stamp;
  std::optional<std::string> point_id;
};

// The provenance of one point: the listed sources, and how many more were left out.
struct PointProvenance {
  std::vector<ProvenanceRef> entries;
  std::uint64_t elided = 0;
};

class LuspBuilder {
 public:
  // Declares a provenance source once for the document: an identifier
  // ([A-Za-z0-9_][A-Za-z0-9_-]*) and a description (a URI), written as ".?ID DESCRIPTION".
  std::expected<void, LuspError> declare_source(std::string_view id, std::string_view description);

  // Declares a type library ("std/time") once for the document.
  std::expected<void, LuspError> use_types(std::string_view library);

  // One data point: its line is "!" type, ":" unit when given, "'" namepath "=" value.
  std::expected<void, LuspError> push_point_with(std::string_view namepath, std::string_view type,
                                                 std::optional<std::string_view> unit, std::string_view value,
                                                 const PointProvenance* provenance = nullptr);
  std::expected<void, LuspError> push_point(std::string_view namepath, std::string_view type,
                                            std::string_view value) {
    return push_point_with(namepath, type, std::nullopt, value);
  }

  // The canonical stream under the six-byte header: the header line, one
  // ".!types" line per library, one ".?" line per source, then the points in the order pushed.
  std::string write_header(std::string_view header) const;

  // The document as lusp source (the canonical stream written back in its compact forms).
  std::expected<std::string, LuspError> finish() const;

 private:
  std::vector<std::pair<std::string, std::string>> sources_;
  std::vector<std::string> types_;
  std::vector<std::string> lines_;
};

}  // namespace tolvo::lusp
