#include "core/syntax/error.h"

#include <vector>

namespace tolvo {

std::string_view error_kind_word(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Lex: return "lex error";
        case ErrorKind::Parse: return "parse error";
        case ErrorKind::Unsupported: return "not yet supported";
        case ErrorKind::Expansion: return "expansion error";
        case ErrorKind::Refused: return "refused";
    }
    return "error";
}

TolvoError::TolvoError(const TolvoError& other)
    : kind(other.kind), message(other.message), hint(other.hint), at(other.at) {
    // Copy the chain link by link rather than by recursion.
    TolvoError* dst = this;
    for (const TolvoError* src = other.source.get(); src; src = src->source.get()) {
        dst->source = std::make_unique<TolvoError>(src->kind, src->message);
        dst = dst->source.get();
        dst->hint = src->hint;
        dst->at = src->at;
    }
}

TolvoError& TolvoError::operator=(const TolvoError& other) {
    if (this != &other) {
        TolvoError copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TolvoError::~TolvoError() {
    // Unlink the chain iteratively so a long chain cannot exhaust the stack.
    std::unique_ptr<TolvoError> next = std::move(source);
    while (next) next = std::move(next->source);
}

std::string TolvoError::display() const {
    std::string out;
    std::vector<const TolvoError*> chain;
    for (const TolvoError* e = this; e; e = e->source.get()) chain.push_back(e);
    // Each link writes its kind, message, hint and ": " before its source;
    // the positions close the text innermost first.
    for (const TolvoError* e : chain) {
        if (e != this) out += ": ";
        out += error_kind_word(e->kind);
        out += ": ";
        out += e->message;
        if (e->hint) out += *e->hint;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->at) {
            out += " (at character ";
            out += std::to_string(*(*it)->at + 1);
            out += ")";
        }
    }
    return out;
}

bool TolvoError::operator==(const TolvoError& o) const {
    const TolvoError* a = this;
    const TolvoError* b = &o;
    while (a && b) {
        if (a->kind != b->kind || a->message != b->message || a->hint != b->hint || a->at != b->at)
            return false;
        a = a->source.get();
        b = b->source.get();
    }
    return a == nullptr && b == nullptr;
}

TolvoError lex_error(std::string message) { return {ErrorKind::Lex, std::move(message)}; }
TolvoError parse_error(std::string message) { return {ErrorKind::Parse, std::move(message)}; }
TolvoError unsupported_error(std::string message) {
    return {ErrorKind::Unsupported, std::move(message)};
}
TolvoError refused_error(std::string message) { return {ErrorKind::Refused, std::move(message)}; }

TolvoError expansion_error(std::string_view name, std::string_view text, TolvoError inner) {
    std::string msg = "in expansion of '&";
    msg += name;
    msg += "' ('";
    msg += text;
    msg += "')";
    return TolvoError(ErrorKind::Expansion, std::move(msg)).with_source(std::move(inner));
}

}  // namespace tolvo
