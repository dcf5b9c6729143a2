// The query error: everything that concerns a query text and its run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

enum class ErrorKind : std::uint8_t { Lex, Parse, Unsupported, Expansion, Refused };

// "lex error", "parse error", "not yet supported", "expansion error",
// "refused".
std::string_view error_kind_word(ErrorKind kind);

struct TolvoError {
    ErrorKind kind = ErrorKind::Parse;
    std::string message;
    // Shown right after the message with no separator; a hint carries its
    // own leading blank, e.g. " ('top' uses '@|')".
    std::optional<std::string> hint;
    // Position in the query text in characters, counted from 0.
    std::optional<std::size_t> at;
    // The error this one wraps (owned; the chain is finite).
    std::unique_ptr<TolvoError> source;

    TolvoError() = default;
    TolvoError(ErrorKind k, std::string msg) : kind(k), message(std::move(msg)) {}
    TolvoError(const TolvoError& other);
    TolvoError& operator=(const TolvoError& other);
    TolvoError(TolvoError&&) noexcept = default;
    TolvoError& operator=(TolvoError&&) noexcept = default;
    ~TolvoError();

    // Builder helpers; each returns the error for chaining.
    TolvoError with_hint(std::string h) && { hint = std::move(h); return std::move(*this); }
    TolvoError with_at(std::size_t pos) && { at = pos; return std::move(*this); }
    TolvoError with_source(TolvoError inner) && {
        source = std::make_unique<TolvoError>(std::move(inner));
        return std::move(*this);
    }

    // The display form: kind word, ": ", message; then the hint appended
    // directly; then ": " and the source's display; then
    // " (at character N)" with N = at + 1.
    std::string display() const;

    bool operator==(const TolvoError& other) const;
};

TolvoError lex_error(std::string message);
TolvoError parse_error(std::string message);
TolvoError unsupported_error(std::string message);
TolvoError refused_error(std::string message);
// Kind Expansion, message "in expansion of '&" name "' ('" text "')", the
// inner error as its source.
TolvoError expansion_error(std::string_view name, std::string_view text, TolvoError inner);

}  // namespace tolvo
