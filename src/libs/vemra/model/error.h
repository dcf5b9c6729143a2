// The one error of the vemra markup library: what went wrong, where, and
// through which transclusions the failing text was reached. Errors are
// values; the library never prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tolvo::vemra {

// Variants in declaration order; the position is the variant's index.
enum class VemraErrorCode : std::uint8_t {
    InvalidUtf8,
    MissingDeclaration,
    UnresolvableDialektos,
    InvalidDeclaration,
    MixedSigils,
    SigilRunTooLong,
    UndefinedSim,
    UnmatchedSim,
    UnmatchedEpisim,
    EndoMimicsPara,
    MonosimWhitespace,
    InvalidOnym,
    InvalidGenos,
    AxiomaBeforeDefinition,
    DeixisUndefinedOnym,
    DeixisTargetMismatch,
    EnlexisStandaloneOnym,
    EnlexisParaInEndoContext,
    AnaphorInEndoContext,
    MissingResource,
    TransclusionCycle,
    ComponentViolation,
    TaxisInconsistent,
    SimConflict,
    InvalidLektos,
    InvalidExo,
    InvalidMorph,
    UnresolvableMorph,
    MorphUnmapped,
    MorphIncomplete,
    AmbiguousMorphRoute,
    UnresolvableExo,
    ExoUnhandled,
    ExoAmbiguous,
    Syntax,
    Io,
};

struct DeixisMismatch {
    std::string symbol;
    std::string onym;

    bool operator==(const DeixisMismatch&) const = default;
};

struct TaxisMismatch {
    std::uint64_t expected = 0;
    std::uint64_t found = 0;

    bool operator==(const TaxisMismatch&) const = default;
};

// A variant and its payload. Variants without payload hold monostate; a
// text payload is the offending text or a finished message; `Io` holds the
// system error's own text.
struct VemraErrorKind {
    VemraErrorCode code = VemraErrorCode::Syntax;
    std::variant<std::monostate, std::string, std::uint64_t, DeixisMismatch, TaxisMismatch> payload;

    static VemraErrorKind bare(VemraErrorCode code);
    static VemraErrorKind text(VemraErrorCode code, std::string text);
    static VemraErrorKind sigil_run_too_long(std::uint64_t length);
    static VemraErrorKind deixis_target_mismatch(std::string symbol, std::string onym);
    static VemraErrorKind taxis_inconsistent(std::uint64_t expected, std::uint64_t found);

    bool operator==(const VemraErrorKind&) const = default;
};

struct Location {
    std::string file;
    std::uint64_t line = 1;
    std::uint64_t col = 1;

    bool operator==(const Location&) const = default;
};

struct VemraError {
    VemraErrorKind kind;
    std::optional<Location> location;
    std::vector<std::string> inclusion_chain;

    bool operator==(const VemraError&) const = default;
};

// An unlocated error with an empty chain.
VemraError vemra_error(VemraErrorKind kind);
// Located at (file, line, 1).
VemraError vemra_error_at(VemraErrorKind kind, std::string file, std::uint64_t line);
// What a walk gives when it stops once every so many steps because the user interrupted the call
// (the caller raises the interrupt instead); none while the call goes on.
std::optional<VemraError> interrupted_at_tick();
// The same, asked at once: between passes.
std::optional<VemraError> interrupted_now();

// The display form of the kind alone.
std::string vemra_error_kind_display(const VemraErrorKind& kind);
// "file:line:col: " (when located), the kind's form, and
// " (included via a -> b)" when the chain is not empty.
std::string vemra_error_display(const VemraError& error);
// The debug form: Error { kind: …, location: Some(Location { … }), inclusion_chain: [...] }.
std::string vemra_error_debug(const VemraError& error);

}  // namespace tolvo::vemra
