// The six standard type libraries, built into the program as pusp texts. Each is parsed once
// per process, on first use.
#include "libs/lusp/resolver.h"

#include <array>
#include <mutex>

namespace tolvo::lusp {
namespace {

struct StdLibrary {
  std::string_view path;
  std::string_view text;
};

constexpr std::string_view kCoreText = R"PUSP(.!pusp std/core

// Integer — decimal string with numeric ordering
/^-?[0-9]+$/ ..num
&int=

// Floating-point number — decimal string with numeric ordering
/^-?[0-9]*\.?[0-9]+([eE][+-]?[0-9]+)?$/ ..num
&float=

// Boolean — two-valued enumeration
{true,false}
&bool=

// Null — empty value only
/^$/
&null=

// Base64url-encoded binary data (RFC 4648 section 5, unpadded).
// The quad form admits exactly the encoded lengths unpadded
// lengths 0, 2 or 3 mod 4 that unpadded base64url can produce; the
// trailing bits are not tested for canonical form.
/^([A-Za-z0-9_-]{4})*([A-Za-z0-9_-]{2,3})?$/
&b64=

// Multi-line text in readable form — the value is a |:|-separated
// sequence of lines. The separator is interpreted only at the
// application/export layer; within lusp the value is verbatim.
&text=
)PUSP";

constexpr std::string_view kEncText = R"PUSP(.!pusp std/enc

// Encoding library: base64url-embedded content, the decoded payload
// typed by name. Every type derives from b64; the type name states
// what the decoded bytes contain (the era-1 `!b64 TYPE` encoded-type
// parameter, expressed as ordinary named types).

// Generic binary
!b64
&bin=

// Multi-line UTF-8 text, base64url-embedded (readable multi-line
// text belongs in the core !text type; &plain is the fallback for
// content the |:| separator cannot carry)
!b64
&plain=

// JSON document
!b64
&json=

// YAML document
!b64
&yaml=

// TOML document
!b64
&toml=

// XML document
!b64
&xml=

// HTML document
!b64
&html=

// Markdown document
!b64
&md=

// CSV table
!b64
&csv=
)PUSP";

constexpr std::string_view kNetText = R"PUSP(.!pusp std/net

// Network identifiers. Patterns are pinned to their defining
// documents; the \x27 escape carries the apostrophe that RFC 3986
// sub-delims and the e-mail grammar admit but a pattern body
// cannot contain literally.

// URI — RFC 3986 generic syntax, exactly: scheme, optional
// authority (userinfo, reg-name / IPv4 / IP-literal host, port),
// the path forms, query, fragment, percent-encoding.
/^[A-Za-z][A-Za-z0-9+.-]*:(\/\/(([A-Za-z0-9._~!$&\x27()*+,;=:-]|%[0-9A-Fa-f]{2})*@)?(\[((([0-9A-Fa-f]{1,4}:){6}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|::([0-9A-Fa-f]{1,4}:){5}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|([0-9A-Fa-f]{1,4})?::([0-9A-Fa-f]{1,4}:){4}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:)?[0-9A-Fa-f]{1,4})?::([0-9A-Fa-f]{1,4}:){3}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:){0,2}[0-9A-Fa-f]{1,4})?::([0-9A-Fa-f]{1,4}:){2}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:){0,3}[0-9A-Fa-f]{1,4})?::[0-9A-Fa-f]{1,4}:([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:){0,4}[0-9A-Fa-f]{1,4})?::([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:){0,5}[0-9A-Fa-f]{1,4})?::[0-9A-Fa-f]{1,4}|(([0-9A-Fa-f]{1,4}:){0,6}[0-9A-Fa-f]{1,4})?::)|v[0-9A-Fa-f]+\.[A-Za-z0-9._~!$&\x27()*+,;=:-]+)\]|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3}|([A-Za-z0-9._~!$&\x27()*+,;=-]|%[0-9A-Fa-f]{2})*)(:[0-9]*)?(\/([A-Za-z0-9._~!$&\x27()*+,;=:@-]|%[0-9A-Fa-f]{2})*)*|\/(([A-Za-z0-9._~!$&\x27()*+,;=:@-]|%[0-9A-Fa-f]{2})+(\/([A-Za-z0-9._~!$&\x27()*+,;=:@-]|%[0-9A-Fa-f]{2})*)*)?|([A-Za-z0-9._~!$&\x27()*+,;=:@-]|%[0-9A-Fa-f]{2})+(\/([A-Za-z0-9._~!$&\x27()*+,;=:@-]|%[0-9A-Fa-f]{2})*)*)?(\?([A-Za-z0-9._~!$&\x27()*+,;=:@\/?-]|%[0-9A-Fa-f]{2})*)?(#([A-Za-z0-9._~!$&\x27()*+,;=:@\/?-]|%[0-9A-Fa-f]{2})*)?$/
&uri=

// URL — RFC 3986 with a required authority (scheme://...): the
// everyday hierarchical subset. Every url is a uri.
/^[A-Za-z][A-Za-z0-9+.-]*:\/\/(([A-Za-z0-9._~!$&\x27()*+,;=:-]|%[0-9A-Fa-f]{2})*@)?(\[((([0-9A-Fa-f]{1,4}:){6}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|::([0-9A-Fa-f]{1,4}:){5}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|([0-9A-Fa-f]{1,4})?::([0-9A-Fa-f]{1,4}:){4}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:)?[0-9A-Fa-f]{1,4})?::([0-9A-Fa-f]{1,4}:){3}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:){0,2}[0-9A-Fa-f]{1,4})?::([0-9A-Fa-f]{1,4}:){2}([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:){0,3}[0-9A-Fa-f]{1,4})?::[0-9A-Fa-f]{1,4}:([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:){0,4}[0-9A-Fa-f]{1,4})?::([0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3})|(([0-9A-Fa-f]{1,4}:){0,5}[0-9A-Fa-f]{1,4})?::[0-9A-Fa-f]{1,4}|(([0-9A-Fa-f]{1,4}:){0,6}[0-9A-Fa-f]{1,4})?::)|v[0-9A-Fa-f]+\.[A-Za-z0-9._~!$&\x27()*+,;=:-]+)\]|(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3}|([A-Za-z0-9._~!$&\x27()*+,;=-]|%[0-9A-Fa-f]{2})*)(:[0-9]*)?(\/([A-Za-z0-9._~!$&\x27()*+,;=:@-]|%[0-9A-Fa-f]{2})*)*(\?([A-Za-z0-9._~!$&\x27()*+,;=:@\/?-]|%[0-9A-Fa-f]{2})*)?(#([A-Za-z0-9._~!$&\x27()*+,;=:@\/?-]|%[0-9A-Fa-f]{2})*)?$/
&url=

// E-mail address — the WHATWG HTML5 valid-email-address pattern
// (dotted-atom local part, RFC 1123 domain labels): the practical
// interchange subset, not full RFC 5322.
/^[A-Za-z0-9.!#$%&\x27*+\/=?^_`{|}~-]+@[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/
&email=

// Hostname — RFC 1123: dot-separated labels of letters, digits,
// and interior hyphens, 63 octets per label, 253 total.
/^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/ #[1,253]
&hostname=

// TCP/UDP port number. 0 is reserved; schemas tighten to [1,]
// where an assignable port is meant.
/^-?[0-9]+$/ ..num [0,65535]
&port=
)PUSP";

constexpr std::string_view kNumText = R"PUSP(.!pusp std/num

// Numeric marker values. lusp floats are always finite: the ..num span
// is a total, decidable order, so the IEEE non-finite markers are
// dedicated enumeration types, mirroring null as a type. An
// extended-real field uses the union idiom !float|std/num/inf.

// Signed infinity
{inf,-inf}
&inf=

// Not-a-number
{nan}
&nan=
)PUSP";

constexpr std::string_view kMathText = R"PUSP(.!pusp std/math

// Complex number — a+bi with both components always present, the
// separator sign carrying the imaginary part's sign, no spaces,
// the i suffix. Components use the float token grammar (integer
// spellings included, so Gaussian integers are expressible).
// The type has no numeric span: the complex numbers admit no total
// order compatible with their arithmetic, so its ordering stays the
// default byte order, deterministic for uniqueness and meaningless
// for ranges.
/^-?[0-9]*\.?[0-9]+([eE][+-]?[0-9]+)?[+-][0-9]*\.?[0-9]+([eE][+-]?[0-9]+)?i$/
&complex=
)PUSP";

constexpr std::string_view kTimeText = R"PUSP(.!pusp std/time

// Time library: RFC 3339 shapes with chronological (..time) span
// ordering. The four types mirror the four TOML datetime flavors.

// Offset date-time: 2026-07-03T21:00:00Z, 2026-07-03 21:00:00+02:00
/^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$/ ..time
&datetime=

// Local date-time: no offset
/^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2}(\.\d+)?$/ ..time
&localdatetime=

// Local date
/^\d{4}-\d{2}-\d{2}$/ ..time
&date=

// Local time
/^\d{2}:\d{2}:\d{2}(\.\d+)?$/ ..time
&time=
)PUSP";

constexpr std::array<StdLibrary, 6> kStdLibraries = {{
    {"std/core", kCoreText},
    {"std/enc", kEncText},
    {"std/net", kNetText},
    {"std/num", kNumText},
    {"std/math", kMathText},
    {"std/time", kTimeText},
}};

struct ParsedLibrary {
  std::once_flag once;
  std::optional<TypeLibrary> library;
};

std::array<ParsedLibrary, 6>& parsed_libraries() {
  static std::array<ParsedLibrary, 6> libraries;
  return libraries;
}

}  // namespace

std::string_view embedded_std_text(std::string_view path) {
  for (const StdLibrary& library : kStdLibraries)
    if (library.path == path) return library.text;
  return {};
}

const TypeLibrary* embedded_std_schema(std::string_view path) {
  for (std::size_t i = 0; i < kStdLibraries.size(); ++i) {
    if (kStdLibraries[i].path != path) continue;
    ParsedLibrary& parsed = parsed_libraries()[i];
    std::call_once(parsed.once, [&] {
      std::expected<TypeLibrary, LuspError> library = parse_type_library(kStdLibraries[i].text);
      // The texts are fixed; a failure here is a fault of the program itself, which the unit
      // tests catch. It leaves the library absent rather than stopping the process.
      if (library) parsed.library = std::move(*library);
    });
    return parsed.library ? &*parsed.library : nullptr;
  }
  return nullptr;
}

}  // namespace tolvo::lusp
