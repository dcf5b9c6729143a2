#include "libs/vemra/model/error.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/interrupt/interrupt.h"

namespace tolvo::vemra {
namespace {

struct Form {
    std::string_view name;
    std::string_view before;  // the text before the payload
    std::string_view after;   // the text after it
};

// One row per variant, in declaration order.
constexpr std::array<Form, 36> kForms{{
    {"InvalidUtf8", "input is not valid UTF-8", ""},
    {"MissingDeclaration", "missing dialektos declaration on the first content line", ""},
    {"UnresolvableDialektos", "cannot resolve dialektos `", "`: no local .lektos/.dia file"},
    {"InvalidDeclaration", "invalid dialektos declaration: ", ""},
    {"MixedSigils", "mixed sigils in one document", ""},
    {"SigilRunTooLong", "sigil run of ", " characters (maximum is four)"},
    {"UndefinedSim", "undefined sim `", "`"},
    {"UnmatchedSim", "unmatched sim `", "` (episim not found)"},
    {"UnmatchedEpisim", "unmatched episim `", "`"},
    {"EndoMimicsPara", "endo-simmere formatted to mimic a para-simmere", ""},
    {"MonosimWhitespace", "monosim parameter contains whitespace: `", "`"},
    {"InvalidOnym", "invalid onym identifier `", "`"},
    {"InvalidGenos", "invalid genos identifier `", "`"},
    {"AxiomaBeforeDefinition", "axioma reference `", "` precedes its definition (or is never defined)"},
    {"DeixisUndefinedOnym", "deixis reference `", "` is not a declared onym"},
    {"DeixisTargetMismatch", "", ""},
    {"EnlexisStandaloneOnym", "axioma-enlexis reference `", "` targets a standalone onym anchor"},
    {"EnlexisParaInEndoContext", "axioma-enlexis reference `",
     "` would include a para-simmere in endo-context"},
    {"AnaphorInEndoContext", "anaphor (file transclusion) form in endo-context", ""},
    {"MissingResource", "missing or unreadable resource: ", ""},
    {"TransclusionCycle", "transclusion cycle through ", ""},
    {"ComponentViolation", "", ""},
    {"TaxisInconsistent", "", ""},
    {"SimConflict", "conflicting definitions for sim symbol `", "`"},
    {"InvalidLektos", "invalid dialektos definition: ", ""},
    {"InvalidExo", "invalid exomorphosis definition: ", ""},
    {"InvalidMorph", "invalid morphism definition: ", ""},
    {"UnresolvableMorph", "cannot resolve morphism `", "`: no .hom/.iso file and no derivable embedding"},
    {"MorphUnmapped", "sims with no mapping under the morphism: ", ""},
    {"MorphIncomplete",
     "morphism is not total over its source dialektos; unaccounted sims (map, group, or drop "
     "explicitly with @--): ",
     ""},
    {"AmbiguousMorphRoute",
     "ambiguous morphism route; add a direct morphism or morph explicitly through an "
     "intermediate: ",
     ""},
    {"UnresolvableExo", "cannot resolve exomorphosis `", "`: no local or standard .exo file"},
    {"ExoUnhandled", "no exomorphosis rule matches `", "` (and no default)"},
    {"ExoAmbiguous", "ambiguous exomorphosis rules of equal specificity for `", "`"},
    {"Syntax", "", ""},
    {"Io", "I/O error: ", ""},
}};

const Form& form_of(VemraErrorCode code) { return kForms[static_cast<std::size_t>(code)]; }

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

VemraErrorKind VemraErrorKind::bare(VemraErrorCode code) { return {code, std::monostate{}}; }

VemraErrorKind VemraErrorKind::text(VemraErrorCode code, std::string text) {
    return {code, std::move(text)};
}

VemraErrorKind VemraErrorKind::sigil_run_too_long(std::uint64_t length) {
    return {VemraErrorCode::SigilRunTooLong, length};
}

VemraErrorKind VemraErrorKind::deixis_target_mismatch(std::string symbol, std::string onym) {
    return {VemraErrorCode::DeixisTargetMismatch, DeixisMismatch{std::move(symbol), std::move(onym)}};
}

VemraErrorKind VemraErrorKind::taxis_inconsistent(std::uint64_t expected, std::uint64_t found) {
    return {VemraErrorCode::TaxisInconsistent, TaxisMismatch{expected, found}};
}

VemraError vemra_error(VemraErrorKind kind) { return VemraError{std::move(kind), std::nullopt, {}}; }

VemraError vemra_error_at(VemraErrorKind kind, std::string file, std::uint64_t line) {
    return VemraError{std::move(kind), Location{std::move(file), line, 1}, {}};
}

std::optional<VemraError> interrupted_at_tick() {
    if (!interrupt_requested_at_tick()) return std::nullopt;
    return vemra_error(VemraErrorKind::text(VemraErrorCode::Io, kInterruptedText));
}

std::optional<VemraError> interrupted_now() {
    if (!interrupt_requested()) return std::nullopt;
    return vemra_error(VemraErrorKind::text(VemraErrorCode::Io, kInterruptedText));
}

std::string vemra_error_kind_display(const VemraErrorKind& kind) {
    if (const auto* d = std::get_if<DeixisMismatch>(&kind.payload)) {
        // The form spells "@" whatever sigil the document uses.
        return "deixis `@" + d->symbol + "(" + d->onym + ")` does not point at a `@" + d->symbol +
               "` simmere";
    }
    if (const auto* t = std::get_if<TaxisMismatch>(&kind.payload)) {
        return "inconsistent taxis: expected " + std::to_string(t->expected) + ", found " +
               std::to_string(t->found);
    }
    const Form& form = form_of(kind.code);
    std::string out(form.before);
    if (const auto* s = std::get_if<std::string>(&kind.payload)) out += *s;
    if (const auto* n = std::get_if<std::uint64_t>(&kind.payload)) out += std::to_string(*n);
    out += form.after;
    return out;
}

std::string vemra_error_display(const VemraError& error) {
    std::string out;
    if (error.location) {
        out += error.location->file + ":" + std::to_string(error.location->line) + ":" +
               std::to_string(error.location->col) + ": ";
    }
    out += vemra_error_kind_display(error.kind);
    if (!error.inclusion_chain.empty()) {
        out += " (included via ";
        for (std::size_t i = 0; i < error.inclusion_chain.size(); ++i) {
            if (i > 0) out += " -> ";
            out += error.inclusion_chain[i];
        }
        out += ")";
    }
    return out;
}

std::string vemra_error_debug(const VemraError& error) {
    std::string out = "Error { kind: ";
    out += form_of(error.kind.code).name;
    if (const auto* s = std::get_if<std::string>(&error.kind.payload)) {
        out += "(";
        append_quoted(out, *s);
        out += ")";
    } else if (const auto* n = std::get_if<std::uint64_t>(&error.kind.payload)) {
        out += "(" + std::to_string(*n) + ")";
    } else if (const auto* d = std::get_if<DeixisMismatch>(&error.kind.payload)) {
        out += " { symbol: ";
        append_quoted(out, d->symbol);
        out += ", onym: ";
        append_quoted(out, d->onym);
        out += " }";
    } else if (const auto* t = std::get_if<TaxisMismatch>(&error.kind.payload)) {
        out += " { expected: " + std::to_string(t->expected) + ", found: " + std::to_string(t->found) +
               " }";
    }
    out += ", location: ";
    if (error.location) {
        out += "Some(Location { file: ";
        append_quoted(out, error.location->file);
        out += ", line: " + std::to_string(error.location->line) +
               ", col: " + std::to_string(error.location->col) + " })";
    } else {
        out += "None";
    }
    out += ", inclusion_chain: [";
    for (std::size_t i = 0; i < error.inclusion_chain.size(); ++i) {
        if (i > 0) out += ", ";
        append_quoted(out, error.inclusion_chain[i]);
    }
    out += "] }";
    return out;
}

}  // namespace tolvo::vemra
