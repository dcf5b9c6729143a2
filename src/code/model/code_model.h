// The code model of one source file: definitions, imports, calls,
// conditionals and loops, alike in C, JavaScript, Python and Rust, with calls
// linked to the definitions they name.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "code/model/lowering.h"
#include "code/tree/syntax_tree.h"
#include "core/adapter/adapter.h"

namespace tolvo {

struct CodeError {
    enum class Kind : std::uint8_t { Io, UnknownExtension, TreeSitter, Decode };
    Kind kind = Kind::Io;
    std::string detail;  // Io: the system's text; UnknownExtension: the extension; Decode: the message
    TreeSitterError tree_sitter;

    std::string text() const;
};

struct CodeNode {
    std::optional<std::uint64_t> parent;
    std::optional<std::uint64_t> arity;
    std::vector<NodeId> children;
    std::string kind;
    std::optional<std::string> name;
    std::optional<std::string> signature;
    std::optional<std::string> doc;
    std::optional<std::string> callee;
    std::string_view construct;
    TraitList traits;
    std::uint64_t start_byte = 0;
    std::uint64_t end_byte = 0;
    std::uint64_t start_line = 1;
    std::uint64_t end_line = 1;
};

// The run of identifier characters (letters and digits of any script, '_'
// and '$') that ends the callee, trailing '?' and '!' set aside.
std::optional<std::string_view> callee_key(std::string_view callee);
// What the key is taken from: the identifier before a last "::" or '.';
// self, this, Self, super and crate count as none.
std::optional<std::string_view> callee_receiver(std::string_view callee);

class CodeModel final : public Adapter {
public:
    static std::expected<CodeModel, CodeError> open(const std::string& path, const DecodeOptions& options,
                                                    FileBytesReader read);
    static CodeModel from_lowered(std::string text, CodeLanguage language, std::vector<LoweredNode> lowered);

    const std::vector<CodeNode>& nodes() const { return nodes_; }
    CodeLanguage language() const { return language_; }

    // "/" and the labels from the top down, "[k]" among same-labelled siblings.
    std::string locator(NodeId node) const;

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool walks_for_references() const override { return true; }
    bool declares_references() const override { return false; }
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<std::string_view> property_metadata_keys(NodeId node) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    bool contains(NodeId node) const override;

private:
    std::string_view label(NodeId node) const;
    bool is_definition(const CodeNode& node) const;

    std::string text_;
    std::vector<CodeNode> nodes_;
    std::unordered_map<std::string, std::vector<NodeId>> defs_by_name_;
    std::unordered_map<std::string, std::vector<NodeId>> calls_by_name_;
    CodeLanguage language_ = CodeLanguage::Python;
};

// The model of a text; the extension in any letter case.
std::expected<CodeModel, CodeError> build_code_model(std::string_view text, std::string_view extension);

}  // namespace tolvo
