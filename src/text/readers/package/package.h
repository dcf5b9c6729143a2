// A document package: a zip archive in memory whose members are found by
// their exact stored name and read whole, each under a size bound and all of
// one read under a shared budget, then decoded to UTF-8 text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "formats/zip/reader.h"

namespace tolvo {

// The budget of a document's model: the most all the member reads of one
// package together may inflate (a member read twice counts twice), and so
// the largest member. A model takes some times its parts' bytes, so the
// budget keeps a model within about half a gigabyte; a part past it is
// refused, by its declared size, before it is read.
inline constexpr std::uint64_t kPackageMemberBound = std::uint64_t{1} << 26;

// A member that exists but whose bytes could not be read or decoded.
struct PackageReadError {
    std::string message;
};

// The failure of a read of `size` bytes that the budget left cannot hold;
// the message names the budget.
PackageReadError package_bound_error(std::uint64_t size);

// Bytes decoded as a package member's text is: the label when given, else a
// byte-order mark (dropped), else an XML declaration's encoding, else UTF-8.
std::expected<std::string, PackageReadError> decode_package_text(std::string_view name, std::string bytes,
                                                                const std::optional<std::string>& label);

class DocumentPackage {
public:
    static std::expected<DocumentPackage, zip::ZipError> open(std::string_view bytes,
                                                              std::optional<std::string> label);

    // Stored names in directory order, each once.
    const std::vector<std::string>& names() const { return names_; }

    // The member's bytes; none when it is absent or cannot be opened
    // (encrypted, an unknown method), an error when it cannot be read.
    std::expected<std::optional<std::string>, PackageReadError> bytes(std::string_view name);

    // The size the directory declares for a member `bytes` would read; none
    // when it would give none.
    std::optional<std::uint64_t> declared_size(std::string_view name) const;

    // What is left of the budget all member reads share.
    std::uint64_t budget() const { return budget_; }

    // The member's text: the label when given, else a byte-order mark, else
    // an XML declaration's encoding, else UTF-8.
    std::expected<std::optional<std::string>, PackageReadError> text(std::string_view name);

private:
    DocumentPackage(zip::ZipReader archive, std::optional<std::string> label);
    // The directory index of a member that exists and can be inflated.
    std::optional<std::size_t> readable(std::string_view name) const;

    zip::ZipReader archive_;
    std::optional<std::string> label_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> index_;
    std::uint64_t budget_ = kPackageMemberBound;
};

}  // namespace tolvo
