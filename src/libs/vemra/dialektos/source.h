// Where definition texts and glossa packs are found by name: the files of
// a base directory, or a map held in memory. Borrowed for one resolution.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

class DialektosSource {
public:
    virtual ~DialektosSource() = default;
    // The text of the named entry, nothing when there is none, or the error
    // that stopped reading an entry that exists.
    virtual std::expected<std::optional<std::string>, VemraError> read_text(std::string_view name) const = 0;
    // Every name the source offers.
    virtual std::vector<std::string> list_names() const = 0;
};

// The regular files of a base directory. A base directory that does not
// exist offers nothing.
class DirectorySource final : public DialektosSource {
public:
    explicit DirectorySource(std::string base_dir) : base_dir_(std::move(base_dir)) {}
    std::expected<std::optional<std::string>, VemraError> read_text(std::string_view name) const override;
    // In directory order; names that are not UTF-8 are left out.
    std::vector<std::string> list_names() const override;

private:
    std::string base_dir_;
};

class MemorySource final : public DialektosSource {
public:
    MemorySource() = default;
    explicit MemorySource(std::map<std::string, std::string> texts) : texts_(std::move(texts)) {}
    std::expected<std::optional<std::string>, VemraError> read_text(std::string_view name) const override;
    // In byte order.
    std::vector<std::string> list_names() const override;

private:
    std::map<std::string, std::string> texts_;
};

}  // namespace tolvo::vemra
