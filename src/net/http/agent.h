// The calling thread's HTTP client, shared by every remote adapter: one pool
// of kept-alive connections, one DNS cache and one TLS session cache per
// thread, a connect timeout of 30 seconds, an idle limit of
// TOLVO_HTTP_TIMEOUT seconds (default 120: a transfer that moves no byte for
// that long is given up) and a deadline for the whole request of five times
// the idle limit, so that a reply that trickles ends too. Every wait asks the
// interrupt watch at least every 100 ms, so Ctrl-C ends a request at once.
// Redirects (301, 302, 303, 307, 308) are followed up to kMaxRedirects times,
// never from https to plain http, and never to another scheme, host or port
// on a request that carries credentials, which so reach only the host its URL
// names; a 303 turns the request into a GET, the others keep its method and
// body. A status of 300 or above that is not followed fails as the URL that
// answered, ": status code " and the number, then " (redirected from " and
// the first URL ")" after a redirect.
// TLS verifies the server against the system's roots, or the file and
// directory that SSL_CERT_FILE and SSL_CERT_DIR name when they are set.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interrupt/wait.h"
#include "core/process/child_run.h"

namespace tolvo::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The most a response body may hold, unless a request sets its own limit.
inline constexpr std::uint64_t kResponseBodyLimit = 268'435'456;
// The most redirects one request follows.
inline constexpr int kMaxRedirects = 10;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HeaderList headers;  // sent as given; the client adds Host and Accept-Encoding
    std::string body;
    // The URL as failure texts show it, for a URL that carries a secret in
    // its query; empty shows `url`.
    std::string shown_url;
    std::uint64_t body_limit = kResponseBodyLimit;
    // When the call this request is one of began, for a call that sends
    // several: the whole call keeps one deadline (five times the idle limit
    // from then), which ends this request too, and a request that runs out
    // of time says how long the call waited in all.
    std::optional<WaitClock::time_point> call_start;
};

struct HttpResponse {
    long status = 0;
    HeaderList headers;  // as received, names as the server wrote them
    std::string body;    // decoded from gzip or deflate when the server sent it so

    // The first header of that name, compared without regard to ASCII case.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpFailure {
    enum class Kind : std::uint8_t {
        Transport,     // no connection, a time-out, TLS, a broken transfer
        Status,        // the server answered with a status of 300 or above
        BodyTooLarge,  // the body ran past the request's limit
    };
    Kind kind = Kind::Transport;
    long status = 0;      // Status: the status received
    std::string message;  // the whole text the caller reports
    // Status: the reply's body, read under the request's limit, so that a
    // caller can quote the service's own account of the failure.
    std::string body;
    // Transport: the idle limit or a deadline ended the wait.
    bool timed_out = false;
};

// " (X.Y s in all)": how long a call that began at `start` has waited.
std::string waited_in_all(WaitClock::time_point start);

// Whether the request carries a secret: user information in its URL, a
// query that its shown URL hides, or any header but the few that say what
// is sent and accepted (Accept, Accept-Language, Content-Type, User-Agent,
// Cache-Control).
bool carries_credentials(const HttpRequest& request);

class HttpAgent {
public:
    explicit HttpAgent(std::uint64_t idle_seconds);
    HttpAgent(const HttpAgent&) = delete;
    HttpAgent& operator=(const HttpAgent&) = delete;
    ~HttpAgent();

    // Sends the request and reads the whole response; blocks the calling thread.
    std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request);

    std::uint64_t idle_seconds() const { return idle_seconds_; }
    void set_idle_seconds(std::uint64_t seconds) { idle_seconds_ = seconds; }

private:
    // One exchange, no redirect followed; `location` gets the absolute URL
    // a redirect's Location names.
    std::expected<HttpResponse, HttpFailure> send_hop(const HttpRequest& request, std::string& location);

    struct Share;
    std::unique_ptr<Share> share_;
    std::uint64_t idle_seconds_;
};

// The calling thread's agent, built on first use; it lives until the thread
// ends. Its idle limit follows TOLVO_HTTP_TIMEOUT as it is at each call.
HttpAgent& http_agent();

// The whole time a request and its reply may take, for an idle limit: five
// times it. The socket clients, libpq, libldap and the child programs keep
// the same deadline for one exchange.
std::uint64_t request_deadline_seconds(std::uint64_t idle_seconds);

// Seconds of the idle limit for a TOLVO_HTTP_TIMEOUT value (none when unset):
// white space around it and one leading "+" allowed; anything else, 0 or a
// number above 64 bits gives 120.
std::uint64_t http_timeout_seconds(std::optional<std::string_view> value);
// The idle limit TOLVO_HTTP_TIMEOUT sets now, read as above: the agent's,
// and that of every client of ours that keeps the agent's limits.
std::uint64_t http_timeout_from_environment();

// How a remote service's client program (gh, glab, kubectl, gcloud, az) runs: its standard error
// kept for the message, and the program ended, as a web request would be, once it has run for the
// idle limit or written past the limit of a reply body; it leads a process group of its own, so
// that what it started ends with it.
ChildRunOptions client_program_options();

// What a client program that failed said: its standard error decoded as UTF-8 (U+FFFD for bytes
// that are none), trimmed and quoted cut as an error body is; how it ended when it said nothing.
std::string client_program_errors(const ChildRun& run);

}  // namespace tolvo::http
