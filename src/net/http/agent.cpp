#include "net/http/agent.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/encoding/decoders.h"
#include "core/encoding/encoding.h"
#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "net/http/body_text.h"

namespace tolvo::http {

namespace {

constexpr long kConnectSeconds = 30;
constexpr std::uint64_t kDefaultIdleSeconds = 120;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlHeaders {
    curl_slist* list = nullptr;
    ~CurlHeaders() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) return false;
        list = grown;
        return true;
    }
};

struct Transfer {
    std::string body;
    HeaderList headers;
    std::uint64_t limit = 0;
    bool too_large = false;
    // When a byte last moved either way; the idle limit counts from it.
    WaitClock::time_point moved = WaitClock::now();
    curl_off_t sent = 0;
};

// Counts the bytes sent as progress: a request body that goes out slowly is
// not idle, and once it is out the idle limit counts from its last byte.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    if (uploaded != transfer.sent) {
        transfer.sent = uploaded;
        transfer.moved = WaitClock::now();
    }
    return 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    transfer.moved = WaitClock::now();
    if (transfer.body.size() + n > transfer.limit) {
        transfer.too_large = true;
        return 0;  // ends the transfer
    }
    transfer.body.append(data, n);
    return n;
}

// Each call is one header line; a new status line (after a 100 Continue)
// starts the list afresh.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    transfer.moved = WaitClock::now();
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        transfer.headers.clear();
        return n;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    transfer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return n;
}

HttpFailure transport_failure(std::string message) { return {HttpFailure::Kind::Transport, 0, std::move(message), {}}; }

// How a transfer the agent drives itself ended.
enum class Driven : std::uint8_t { Done, Idle, Deadline, Interrupted, Failed };

struct DriveOutcome {
    Driven end = Driven::Done;
    CURLcode code = CURLE_OK;
};

// Runs the transfer in slices of the wait, asking the interrupt watch between
// them and keeping the idle limit and the whole request's deadline, which
// libcurl's own limits cannot: its speed window counts the bytes of the
// request body, and it has no way to be asked to stop.
DriveOutcome drive(CURLM* multi, CURL* easy, Transfer& transfer, std::uint64_t idle_seconds,
                   WaitClock::time_point deadline) {
    const auto idle = std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(idle_seconds, 1'000'000'000)));
    bool connected = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) return {Driven::Failed, CURLE_FAILED_INIT};
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return {Driven::Done, message->data.result};
        if (running == 0) return {Driven::Done, CURLE_OK};
        if (interrupt_requested()) return {Driven::Interrupted, CURLE_OK};
        const WaitClock::time_point now = WaitClock::now();
        if (now >= deadline) return {Driven::Deadline, CURLE_OK};
        // Until the connection is made (TLS included), the connect timeout holds.
        if (!connected) {
            curl_off_t ready = 0;
            if (curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &ready) == CURLE_OK && ready > 0) {
                connected = true;
                transfer.moved = now;
            }
        } else if (now - transfer.moved >= idle) {
            return {Driven::Idle, CURLE_OK};
        }
        int ready = 0;
        curl_multi_poll(multi, nullptr, 0, kWaitSliceMs, &ready);
    }
}

}  // namespace

struct HttpAgent::Share {
    CURLSH* handle = nullptr;
    CURLM* multi = nullptr;
    ~Share() {
        if (multi != nullptr) curl_multi_cleanup(multi);
        if (handle != nullptr) curl_share_cleanup(handle);
    }
};

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
    const std::string wanted = ascii_lower(name);
    for (const auto& [key, value] : headers)
        if (ascii_lower(key) == wanted) return std::string_view(value);
    return std::nullopt;
}

HttpAgent::HttpAgent(std::uint64_t idle_seconds) : share_(std::make_unique<Share>()), idle_seconds_(idle_seconds) {
    global_init();
    share_->handle = curl_share_init();
    if (share_->handle != nullptr) {
        // One thread uses the share, so it needs no lock functions.
        curl_share_setopt(share_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    share_->multi = curl_multi_init();
}

HttpAgent::~HttpAgent() = default;

std::expected<HttpResponse, HttpFailure> HttpAgent::send_hop(const HttpRequest& request, std::string& location) {
    const std::string& shown = request.shown_url.empty() ? request.url : request.shown_url;
    CURL* easy = curl_easy_init();
    if (easy == nullptr || share_->multi == nullptr)
        return std::unexpected(transport_failure(shown + ": the HTTP client could not start"));
    struct EasyGuard {
        CURL* easy;
        ~EasyGuard() { curl_easy_cleanup(easy); }
    } guard{easy};

    CurlHeaders headers;
    for (const auto& [name, value] : request.headers) {
        // curl drops a header given as "Name:" and sends one given as "Name;" with no value.
        if (!headers.add(value.empty() ? name + ";" : name + ": " + value))
            return std::unexpected(transport_failure(shown + ": out of memory"));
    }
    // A body goes out at once rather than after waiting for "100 Continue".
    if (!request.body.empty() && !headers.add("Expect:"))
        return std::unexpected(transport_failure(shown + ": out of memory"));

    Transfer transfer;
    transfer.limit = request.body_limit;
    char error[CURL_ERROR_SIZE] = {};

    if (share_->handle != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share_->handle);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // The roots TLS trusts may be named as OpenSSL reads them, as the
    // socket clients do; libcurl's own defaults win otherwise.
    const char* ca_file = std::getenv("SSL_CERT_FILE");
    const char* ca_dir = std::getenv("SSL_CERT_DIR");
    if (ca_file != nullptr && *ca_file != '\0') curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file);
    if (ca_dir != nullptr && *ca_dir != '\0') curl_easy_setopt(easy, CURLOPT_CAPATH, ca_dir);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }

    if (curl_multi_add_handle(share_->multi, easy) != CURLM_OK)
        return std::unexpected(transport_failure(shown + ": the HTTP client could not start"));
    const std::uint64_t deadline_seconds = request_deadline_seconds(idle_seconds_);
    WaitClock::time_point deadline = wait_deadline(deadline_seconds);
    if (request.call_start) {
        const WaitClock::time_point call_end = *request.call_start + (deadline - WaitClock::now());
        deadline = std::min(deadline, call_end);
    }
    const DriveOutcome driven = drive(share_->multi, easy, transfer, idle_seconds_, deadline);
    // Taken out before it goes; a transfer cut short closes its connection.
    curl_multi_remove_handle(share_->multi, easy);
    const auto timed_out = [&](std::string why) {
        HttpFailure failure = transport_failure(shown + ": " + why);
        if (request.call_start) failure.message += waited_in_all(*request.call_start);
        failure.timed_out = true;
        return std::unexpected(std::move(failure));
    };
    switch (driven.end) {
        case Driven::Done: break;
        case Driven::Interrupted: return std::unexpected(transport_failure(kInterruptedText));
        case Driven::Idle:
            return timed_out("no data moved for " + std::to_string(idle_seconds_) + " s (TOLVO_HTTP_TIMEOUT)");
        case Driven::Deadline: return timed_out("no whole reply within " + std::to_string(deadline_seconds) + " s");
        case Driven::Failed: return std::unexpected(transport_failure(shown + ": the HTTP client failed"));
    }
    const CURLcode code = driven.code;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300) {
        char* redirect = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect);
        location = redirect != nullptr ? redirect : "";
        return std::unexpected(HttpFailure{HttpFailure::Kind::Status, status,
                                           shown + ": status code " + std::to_string(status),
                                           std::move(transfer.body)});
    }
    if (transfer.too_large) {
        return std::unexpected(HttpFailure{HttpFailure::Kind::BodyTooLarge, status,
                                           "the response body exceeds " + std::to_string(request.body_limit) +
                                               " bytes",
                                           {}});
    }
    if (code != CURLE_OK) {
        const std::string description = error[0] != '\0' ? std::string(error) : curl_easy_strerror(code);
        // With the status line in, the failure happened while the body was read.
        if (status != 0) return std::unexpected(transport_failure("reading the response body: " + description));
        return std::unexpected(transport_failure(shown + ": " + description));
    }
    return HttpResponse{status, std::move(transfer.headers), std::move(transfer.body)};
}

HttpAgent& http_agent() {
    thread_local std::unique_ptr<HttpAgent> slot;
    const std::uint64_t idle = http_timeout_from_environment();
    if (!slot) slot = std::make_unique<HttpAgent>(idle);
    slot->set_idle_seconds(idle);
    return *slot;
}

std::uint64_t request_deadline_seconds(std::uint64_t idle_seconds) {
    return idle_seconds > std::numeric_limits<std::uint64_t>::max() / 5 ? std::numeric_limits<std::uint64_t>::max()
                                                                         : idle_seconds * 5;
}

std::uint64_t http_timeout_from_environment() {
    const char* value = std::getenv("TOLVO_HTTP_TIMEOUT");
    return http_timeout_seconds(value == nullptr ? std::nullopt : std::optional<std::string_view>(value));
}

ChildRunOptions client_program_options() {
    ChildRunOptions options;
    options.standard_error = ChildStderr::Capture;
    options.deadline_seconds = http_timeout_from_environment();
    options.output_cap = kResponseBodyLimit;
    options.own_group = true;
    return options;
}

std::string waited_in_all(WaitClock::time_point start) {
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(WaitClock::now() - start).count() / 100;
    return " (" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s in all)";
}

std::string client_program_errors(const ChildRun& run) {
    const DecodedSource decoded = decode_with_encoding(run.errors, utf8_encoding(), EncodingChoice::Default);
    const std::string_view said = trim_white_space(decoded.text);
    // A client that a signal ended, or that said nothing, is named by how it ended.
    return said.empty() ? exit_status_text(run.status) : quoted_error(said);
}

std::uint64_t http_timeout_seconds(std::optional<std::string_view> value) {
    if (!value || encoding_detail::valid_utf8_prefix(*value) != value->size()) return kDefaultIdleSeconds;
    std::string_view text = trim_white_space(*value);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return kDefaultIdleSeconds;
    std::uint64_t seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return kDefaultIdleSeconds;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (seconds > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultIdleSeconds;
        seconds = seconds * 10 + digit;
    }
    return seconds == 0 ? kDefaultIdleSeconds : seconds;
}

}  // namespace tolvo::http
