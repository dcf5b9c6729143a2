// Office Open XML packages as their readers need them: parts found through
// the package's relationships rather than at fixed names, and the markup of
// a part with its namespaces bound to the prefixes the readers match
// ("w:", "r:", ...), whatever prefixes the writer chose.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::ooxml {

struct PackageRelationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

// The "Relationship" elements of a ".rels" part that have a target, in
// document order; malformed markup is passed over, never an error.
std::vector<PackageRelationship> read_package_relationships(std::string_view text);

// The name of the part that holds the relationships of `part`; the empty
// part is the package itself ("_rels/.rels").
std::string relationships_part_name(std::string_view part);

// The part a relationship of `source` targets: resolved against the
// source's folder, "." and ".." segments removed, no leading "/".
std::string resolve_part_name(std::string_view source, std::string_view target);

// The part the first internal relationship whose type ends in "/" followed
// by `type` targets (both the transitional and the strict type names end
// so); none when there is none.
std::optional<std::string> related_part(const std::vector<PackageRelationship>& relationships,
                                        std::string_view source, std::string_view type);

// The package's main document: the target of its "officeDocument"
// relationship in `root_relationships` (the text of "_rels/.rels", when the
// package has it), else `fallback`. A target the package lacks (`has_part`
// false) gives way to `fallback` when the package has that.
std::string main_part_name(const std::optional<std::string>& root_relationships, std::string_view fallback,
                           const std::function<bool(std::string_view)>& has_part);

// The text with the namespaces of WordprocessingML, the relationships,
// DrawingML, VML, markup compatibility and Office math bound to "w", "r",
// "a", "v", "mc" and "m", in elements and attributes alike; a prefix of the text that is one
// of these names but bound elsewhere is renamed out of the way. None when
// the text already uses those prefixes, which is the common case.
std::optional<std::string> conventional_prefixes(std::string_view text);

}  // namespace tolvo::ooxml
