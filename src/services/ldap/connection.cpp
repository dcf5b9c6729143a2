#include "services/ldap/connection.h"

#include <ldap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <cstring>

#include <sys/ioctl.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>

#include "core/encoding/encoding.h"
#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "core/text/ascii_case.h"
#include "exec/run/run_serial.h"
#include "net/http/agent.h"
#include "net/http/endpoint.h"
#include "services/ldap/reply_clock.h"

namespace tolvo::ldap {

namespace {

// The client's text for a result: its name, the code, and the server's diagnostic when it gave one.
std::string result_text(LDAP* handle, int code) {
    std::string text = std::string(ldap_err2string(code)) + " (" + std::to_string(code) + ")";
    char* diagnostic = nullptr;
    if (handle != nullptr && ldap_get_option(handle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS &&
        diagnostic != nullptr) {
        if (*diagnostic != '\0') text += std::string(": ") + diagnostic;
        ldap_memfree(diagnostic);
    }
    return text;
}

struct MessageFree {
    void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};

// The size of a DN's first RDN: up to its first "," that no backslash escapes, the whole DN without one.
std::size_t first_rdn_size(std::string_view dn) {
    for (std::size_t i = 0; i < dn.size(); ++i) {
        if (dn[i] == '\\') {
            ++i;
        } else if (dn[i] == ',') {
            return i;
        }
    }
    return dn.size();
}

void put_number(std::string& out, std::uint64_t number) {
    while (number >= 0x80) {
        out += static_cast<char>((number & 0x7f) | 0x80);
        number >>= 7;
    }
    out += static_cast<char>(number);
}

std::uint64_t take_number(const char*& at) {
    std::uint64_t number = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        number |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return number;
    }
}

// What reading one entry needs again for the next: kept so that a long search allocates little.
struct EntryScratch {
    // The values of each attribute, viewing the client's own arrays until the entry is written;
    // the first `used` count.
    std::vector<std::pair<std::uint32_t, std::vector<std::string_view>>> attributes;
    std::size_t used = 0;
    std::vector<berval*> arrays;
    std::vector<std::pair<std::uint32_t, std::size_t>> byte_valued;
    std::vector<std::string> byte_texts;
    std::string bytes;

    std::vector<std::string_view>* add(std::uint32_t id) {
        if (used == attributes.size()) attributes.emplace_back();
        attributes[used].first = id;
        attributes[used].second.clear();
        return &attributes[used++].second;
    }
    std::vector<std::string_view>* find(std::uint32_t id) {
        for (std::size_t i = 0; i < used; ++i)
            if (attributes[i].first == id) return &attributes[i].second;
        return nullptr;
    }
};

// The entry of a search message, written into `blocks`, and the bytes the message took as received.
std::pair<LdapEntry, std::uint64_t> read_entry(LDAP* handle, LDAPMessage* message, AttributeNames& names,
                                               EntryScratch& scratch, EntryBlocks& blocks) {
    scratch.used = 0;
    scratch.arrays.clear();
    scratch.byte_valued.clear();
    scratch.byte_texts.clear();
    std::string_view dn;
    std::uint64_t received = 0;
    // Each description is read with its own values from the entry's encoding: a lookup by
    // name would give the first description's values for every one of that name.
    BerElement* cursor = nullptr;
    berval dn_value{0, nullptr};
    const bool read = ldap_get_dn_ber(handle, message, &cursor, &dn_value) == LDAP_SUCCESS;
    if (cursor != nullptr) {
        ber_len_t total = 0;
        if (ber_get_option(cursor, LBER_OPT_BER_TOTAL_BYTES, &total) == LBER_OPT_SUCCESS) received = total;
    }
    if (read) {
        if (dn_value.bv_val != nullptr) dn = std::string_view(dn_value.bv_val, dn_value.bv_len);
        berval attribute{0, nullptr};
        berval* values = nullptr;
        while (ldap_get_attribute_ber(handle, message, cursor, &attribute, &values) == LDAP_SUCCESS &&
               attribute.bv_val != nullptr) {
            // Freed once the entry is written: its values view it.
            if (values != nullptr) scratch.arrays.push_back(values);
            const std::uint32_t id = names.intern(ascii_lower(std::string_view(attribute.bv_val, attribute.bv_len)));
            bool text_valued = true;
            const std::size_t start = scratch.used;
            std::vector<std::string_view>* texts = scratch.add(id);
            for (berval* value = values; value != nullptr && value->bv_val != nullptr; ++value) {
                const std::string_view bytes(value->bv_val, value->bv_len);
                text_valued = text_valued && is_utf8(bytes);
                texts->push_back(bytes);
            }
            values = nullptr;
            // Byte-valued attributes follow the text-valued ones, as "<N bytes>" of their first value.
            if (!text_valued) {
                scratch.byte_valued.emplace_back(id, texts->front().size());
                scratch.used = start;
                continue;
            }
            // An attribute is one set of values: a server may send it as several descriptions of
            // the same name (the values written under an alias, a name in other case), and none
            // of them may hide the others.
            scratch.used = start;
            if (std::vector<std::string_view>* same = scratch.find(id)) {
                for (std::string_view text : scratch.attributes[start].second)
                    if (std::find(same->begin(), same->end(), text) == same->end()) same->push_back(text);
            } else {
                ++scratch.used;
            }
        }
    }
    // The first byte-valued description of a name stands for all of them.
    scratch.byte_texts.reserve(scratch.byte_valued.size());
    for (const auto& [id, size] : scratch.byte_valued) {
        if (scratch.find(id) != nullptr) continue;
        scratch.byte_texts.push_back("<" + std::to_string(size) + " bytes>");
        scratch.add(id)->push_back(scratch.byte_texts.back());
    }
    // Written: the sizes of the DN and of its first RDN, the count of attributes, the DN, then each
    // attribute's name id, its count of values and its values, each after its size.
    std::string& out = scratch.bytes;
    out.clear();
    put_number(out, dn.size());
    put_number(out, first_rdn_size(dn));
    put_number(out, scratch.used);
    out += dn;
    for (std::size_t i = 0; i < scratch.used; ++i) {
        const auto& [id, texts] = scratch.attributes[i];
        put_number(out, id);
        put_number(out, texts.size());
        for (std::string_view text : texts) {
            put_number(out, text.size());
            out += text;
        }
    }
    for (berval* array : scratch.arrays) ber_memfree(array);
    if (cursor != nullptr) ber_free(cursor, 0);
    char* room = blocks.room(out.size());
    std::memcpy(room, out.data(), out.size());
    return {LdapEntry(room), received};
}

timeval seconds(std::uint64_t count) {
    timeval out{};
    out.tv_sec = static_cast<time_t>(count);
    return out;
}

// While a connection is made, every read of it waits in slices that ask the interrupt watch, and
// until the connect limit at most: libldap's TLS handshake asks again, without end, a read that
// would block or that a signal broke, so a server silent at the handshake would hold the call.
struct ConnectWatch {
    WaitClock::time_point deadline;
    Sockbuf* watched = nullptr;
    bool timed_out = false;
    bool interrupted = false;
};
// The watch of the connection being made on this thread, if any.
thread_local ConnectWatch* t_connect_watch = nullptr;

int watched_setup(Sockbuf_IO_Desc* layer, void* arg) {
    layer->sbiod_pvt = arg;
    return 0;
}
int watched_remove(Sockbuf_IO_Desc*) { return 0; }
int watched_ctrl(Sockbuf_IO_Desc* layer, int option, void* arg) { return LBER_SBIOD_CTRL_NEXT(layer, option, arg); }
ber_slen_t watched_write(Sockbuf_IO_Desc* layer, void* bytes, ber_len_t size) {
    return LBER_SBIOD_WRITE_NEXT(layer, bytes, size);
}
int watched_close(Sockbuf_IO_Desc*) { return 0; }
ber_slen_t watched_read(Sockbuf_IO_Desc* layer, void* bytes, ber_len_t size) {
    auto* watch = static_cast<ConnectWatch*>(layer->sbiod_pvt);
    ber_socket_t fd = -1;
    ber_sockbuf_ctrl(layer->sbiod_sb, LBER_SB_OPT_GET_FD, &fd);
    pollfd wanted{fd, POLLIN, 0};
    const WaitOutcome waited = wait_interruptibly(&wanted, 1, watch->deadline);
    // Not a would-block or an interruption: those the handshake would ask again.
    if (waited.end == WaitEnd::TimedOut) {
        watch->timed_out = true;
        errno = ETIMEDOUT;
        return -1;
    }
    if (waited.end == WaitEnd::Interrupted) {
        watch->interrupted = true;
        errno = ECANCELED;
        return -1;
    }
    return LBER_SBIOD_READ_NEXT(layer, bytes, size);
}
Sockbuf_IO kWatchedIo{watched_setup, watched_remove, watched_ctrl, watched_read, watched_write, watched_close};
// Between the socket and the TLS layer that libldap puts above it once connected.
constexpr int kWatchedLevel = LBER_SBIOD_LEVEL_PROVIDER + 1;

int watch_connection(LDAP*, Sockbuf* socket, LDAPURLDesc*, sockaddr*, ldap_conncb*) {
    ConnectWatch* watch = t_connect_watch;
    if (watch == nullptr || watch->watched != nullptr) return 0;
    if (ber_sockbuf_add_io(socket, &kWatchedIo, kWatchedLevel, watch) == 0) watch->watched = socket;
    return 0;
}
void unwatch_connection(LDAP*, Sockbuf*, ldap_conncb*) {}
ldap_conncb kConnectCallbacks{watch_connection, unwatch_connection, nullptr};

// Connects the handle (TCP, and TLS for ldaps://) within the connect limit, asking the interrupt
// watch throughout: the client's code, and what ended the wait when something did.
struct ConnectOutcome {
    int code = LDAP_SUCCESS;
    bool timed_out = false;
    bool interrupted = false;
};
ConnectOutcome connect_watched(LDAP* handle, std::uint64_t limit_seconds) {
    ConnectWatch watch{wait_deadline(limit_seconds)};
    ldap_set_option(handle, LDAP_OPT_CONNECT_CB, &kConnectCallbacks);
    // A signal ends libldap's own waits while it connects, so that the watch is asked.
    ldap_set_option(handle, LDAP_OPT_RESTART, LDAP_OPT_OFF);
    t_connect_watch = &watch;
    ConnectOutcome out{ldap_connect(handle)};
    t_connect_watch = nullptr;
    if (watch.watched != nullptr) ber_sockbuf_remove_io(watch.watched, &kWatchedIo, kWatchedLevel);
    // A signal does not end a wait by itself afterwards: the waits are short and ask the watch.
    // (libldap reads any pointer but the null one as "on".)
    static const int kOn = 1;
    ldap_set_option(handle, LDAP_OPT_RESTART, &kOn);
    out.interrupted = watch.interrupted || (out.code != LDAP_SUCCESS && interrupt_requested());
    out.timed_out = watch.timed_out || (out.code != LDAP_SUCCESS && WaitClock::now() >= watch.deadline);
    return out;
}

constexpr std::uint64_t kConnectSeconds = 30;

// libldap reads LDAPTLS_CACERT and LDAPTLS_CACERTDIR once, when it is first used in the process,
// so an authority named after an earlier connection (a notebook that sets it after a refusal)
// would never be trusted. They are read again for each connection, which then gets a TLS
// context of its own built from them.
void trust_authorities_named_now(LDAP* handle) {
    bool named = false;
    for (const auto& [variable, option] : {std::pair{"LDAPTLS_CACERT", LDAP_OPT_X_TLS_CACERTFILE},
                                           std::pair{"LDAPTLS_CACERTDIR", LDAP_OPT_X_TLS_CACERTDIR}}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        ldap_set_option(handle, option, value);
        named = true;
    }
    const int new_context = 0;
    if (named) ldap_set_option(handle, LDAP_OPT_X_TLS_NEWCTX, &new_context);
}

// libldap tells a TLS handshake that failed on the server's certificate only as "Can't
// contact LDAP server". Whether the certificate is the cause is asked of a second
// connection that accepts any certificate and sends nothing: when it connects, the server
// is there and speaks TLS, so its certificate was not trusted.
bool certificate_was_refused(const LdapTarget& target, const timeval& connect) {
    LDAP* raw = nullptr;
    if (ldap_initialize(&raw, target.url.c_str()) != LDAP_SUCCESS || raw == nullptr) return false;
    const int version = LDAP_VERSION3;
    const int allow = LDAP_OPT_X_TLS_ALLOW;
    const int new_context = 0;
    ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(raw, LDAP_OPT_NETWORK_TIMEOUT, &connect);
    ldap_set_option(raw, LDAP_OPT_X_TLS_REQUIRE_CERT, &allow);
    ldap_set_option(raw, LDAP_OPT_X_TLS_NEWCTX, &new_context);
    const bool connected = connect_watched(raw, static_cast<std::uint64_t>(connect.tv_sec)).code == LDAP_SUCCESS;
    ldap_unbind_ext_s(raw, nullptr, nullptr);
    return connected;
}


// What one search may bring: the bytes of its entries as received, enough for a directory of
// 10^6 entries of up to 1 KiB in one container, and its count of entries, which bounds what a
// stream of tiny ones holds.
constexpr std::uint64_t kSearchBytes = 4 * http::kResponseBodyLimit;
constexpr std::uint64_t kSearchEntries = 5'000'000;

// For tests: a number of searches to keep in flight whatever the pacing says.
std::optional<std::size_t> test_in_flight() {
    const char* text = std::getenv("TOLVO_LDAP_TEST_IN_FLIGHT");
    if (text == nullptr || *text == '\0') return std::nullopt;
    const unsigned long number = std::strtoul(text, nullptr, 10);
    if (number == 0) return std::nullopt;
    return std::min<std::size_t>(number, SearchPacing::kMostInFlight);
}

// The failure of an exchange that its whole-reply limit ended.
SearchFailure whole_reply_failure(const ReplyClock& clock) {
    return SearchFailure{LDAP_TIMEOUT,
                         "no whole reply from the server within " + std::to_string(clock.whole_seconds()) + " s"};
}

// Entries asked in one page: Active Directory serves at most 1,000 a page, and a larger page
// costs a server that allows paging no fewer round trips.
constexpr ber_int_t kPageSize = 1000;
// A run of pages that bring no entry but name a next one ends the search.
constexpr std::size_t kMostEmptyPages = 100;

// The bytes that wait to be read, or 1 where the client's buffers (TLS's among them) hold some
// or the socket cannot be asked: at least one message's bytes are there when it is not 0.
std::size_t bytes_waiting(LDAP* handle) {
    Sockbuf* socket = nullptr;
    if (ldap_get_option(handle, LDAP_OPT_SOCKBUF, &socket) == LDAP_OPT_SUCCESS && socket != nullptr &&
        ber_sockbuf_ctrl(socket, LBER_SB_OPT_DATA_READY, nullptr) > 0)
        return 1;
    int fd = -1;
    if (ldap_get_option(handle, LDAP_OPT_DESC, &fd) != LDAP_OPT_SUCCESS || fd < 0) return 1;
    int pending = 0;
    if (ioctl(fd, FIONREAD, &pending) != 0) return 1;
    return static_cast<std::size_t>(std::max(pending, 0));
}

// While a search streams its entries, a client that waits for each one as it comes wakes at every
// write of the server, which then spends about twice the CPU on waking it (slapd: 0.8 s against 0.3 s
// for 10^5 entries). Once a search has sent more than `SearchPacing::kStreamingEntries`, or while
// kBatchedInFlight searches or more are in flight (the server has the next at hand), a wait for
// the next message with none there first pauses for kStreamPause, so that the server writes a few
// hundred in the meantime and they are read at once: a walk asking 10,001 listings of ten entries
// took 2.3-2.9 s, now 1.2.
constexpr std::size_t kBatchedInFlight = 4;
constexpr long kStreamPauseNs = 500'000;

// Whether the next message is waited for after a pause: only while batching, and only when the
// socket holds nothing. The socket is asked once for what it holds, and not again until the entries
// read since have taken as many bytes.
class StreamPause {
public:
    bool before_next(LDAP* handle, bool batching) {
        if (!batching) return false;
        if (unread_ > 0) return false;
        unread_ = bytes_waiting(handle);
        return unread_ == 0;
    }
    void read(std::uint64_t bytes) { unread_ -= std::min<std::uint64_t>(unread_, bytes); }

private:
    std::uint64_t unread_ = 0;
};

// The next message of the operation (of any with LDAP_RES_ANY), waited for in slices that ask
// the interrupt watch, after a pause of kStreamPause when asked: within the idle limit, and while
// the exchange in flight with the most time left, `most_left`, could still be charged the wait.
std::expected<LDAPMessage*, SearchFailure> next_message(LDAP* handle, int id, const ReplyClock& clock,
                                                        ReplyClock::Span most_left, bool pause_first = false) {
    const WaitClock::time_point whole_end = clock.whole_end(most_left);
    const WaitClock::time_point idle_end = clock.idle_end(WaitClock::now());
    if (pause_first) {
        timespec pause{0, kStreamPauseNs};
        nanosleep(&pause, nullptr);
    }
    for (;;) {
        if (interrupt_requested()) return std::unexpected(SearchFailure{LDAP_USER_CANCELLED, kInterruptedText});
        const WaitClock::time_point now = WaitClock::now();
        if (now >= whole_end) return std::unexpected(whole_reply_failure(clock));
        if (now >= idle_end)
            return std::unexpected(SearchFailure{
                LDAP_TIMEOUT, "no answer from the server within " + std::to_string(clock.idle_seconds()) + " s"});
        timeval slice{0, kWaitSliceMs * 1000};
        LDAPMessage* message = nullptr;
        errno = 0;
        const int got = ldap_result(handle, id, LDAP_MSG_ONE, &slice, &message);
        if (got > 0) return message;
        if (got < 0) {
            const int error = errno;
            int code = LDAP_SERVER_DOWN;
            ldap_get_option(handle, LDAP_OPT_RESULT_CODE, &code);
            if (error == ERANGE)
                return std::unexpected(SearchFailure{
                    code, "the server sent a message larger than " + std::to_string(http::kResponseBodyLimit) + " bytes"});
            return std::unexpected(SearchFailure{code, result_text(handle, code)});
        }
    }
}

// The next message of the one exchange in flight, charged to it.
std::expected<LDAPMessage*, SearchFailure> next_own_message(LDAP* handle, int id, ReplyClock& clock,
                                                            ReplyClock::Span& charged) {
    std::expected<LDAPMessage*, SearchFailure> got = next_message(handle, id, clock, clock.left(charged));
    if (got && !clock.charge(charged, WaitClock::now())) {
        ldap_msgfree(*got);
        return std::unexpected(whole_reply_failure(clock));
    }
    return got;
}

// The result code of a final message, which it frees.
int result_code(LDAP* handle, LDAPMessage* message) {
    int code = LDAP_OTHER;
    if (ldap_parse_result(handle, message, &code, nullptr, nullptr, nullptr, nullptr, 1) != LDAP_SUCCESS)
        code = LDAP_DECODING_ERROR;
    return code;
}

// What a search's result says, read from its message, which it frees: the result code, and the
// cookie of the next page where the server answered a page (empty after the last).
struct SearchEnd {
    int code = LDAP_OTHER;
    std::optional<std::string> cookie;
};

SearchEnd search_end(LDAP* handle, LDAPMessage* message) {
    SearchEnd end;
    LDAPControl** controls = nullptr;
    if (ldap_parse_result(handle, message, &end.code, nullptr, nullptr, nullptr, &controls, 1) != LDAP_SUCCESS) {
        end.code = LDAP_DECODING_ERROR;
        return end;
    }
    if (controls == nullptr) return end;
    if (LDAPControl* page = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr)) {
        ber_int_t estimate = 0;
        berval cookie{0, nullptr};
        if (ldap_parse_pageresponse_control(handle, page, &estimate, &cookie) == LDAP_SUCCESS) {
            end.cookie = cookie.bv_val == nullptr ? std::string() : std::string(cookie.bv_val, cookie.bv_len);
            ber_memfree(cookie.bv_val);
        } else if (end.code == LDAP_SUCCESS) {
            end.code = LDAP_DECODING_ERROR;
        }
    }
    ldap_controls_free(controls);
    return end;
}

}  // namespace

std::uint32_t AttributeNames::intern(std::string_view lowered) {
    if (const auto known = ids_.find(lowered); known != ids_.end()) return known->second;
    const auto id = static_cast<std::uint32_t>(names_.size());
    names_.emplace_back(lowered);
    ids_.emplace(names_.back(), id);
    return id;
}

std::optional<std::uint32_t> AttributeNames::find(std::string_view lowered) const {
    if (const auto known = ids_.find(lowered); known != ids_.end()) return known->second;
    return std::nullopt;
}

namespace {

// The parts of an entry's bytes: the sizes before the DN, and where the attributes start.
struct EntryHead {
    std::size_t dn_size;
    std::size_t rdn_size;
    std::size_t count;
    const char* dn;
    const char* attributes;
};

EntryHead read_head(const char* at) {
    EntryHead head{};
    head.dn_size = take_number(at);
    head.rdn_size = take_number(at);
    head.count = take_number(at);
    head.dn = at;
    head.attributes = at + head.dn_size;
    return head;
}

}  // namespace

std::string_view LdapEntry::dn() const {
    const EntryHead head = read_head(at_);
    return {head.dn, head.dn_size};
}

std::string_view LdapEntry::name() const {
    const EntryHead head = read_head(at_);
    return {head.dn, head.rdn_size};
}

std::size_t LdapEntry::attribute_count() const { return read_head(at_).count; }

void LdapEntry::each_attribute(
    const std::function<void(std::uint32_t, const std::vector<std::string_view>&)>& each) const {
    const EntryHead head = read_head(at_);
    const char* at = head.attributes;
    std::vector<std::string_view> values;
    for (std::size_t i = 0; i < head.count; ++i) {
        const auto id = static_cast<std::uint32_t>(take_number(at));
        const std::uint64_t count = take_number(at);
        values.clear();
        for (std::uint64_t v = 0; v < count; ++v) {
            const std::uint64_t size = take_number(at);
            values.emplace_back(at, size);
            at += size;
        }
        each(id, values);
    }
}

namespace {

// The place of an attribute's first value size and its count of values, or nothing where the
// entry holds no such attribute.
struct HeldAttribute {
    const char* at;
    std::uint64_t count;
};

std::optional<HeldAttribute> find_attribute(const char* entry, std::uint32_t name) {
    const EntryHead head = read_head(entry);
    const char* at = head.attributes;
    for (std::size_t i = 0; i < head.count; ++i) {
        const auto id = static_cast<std::uint32_t>(take_number(at));
        const std::uint64_t count = take_number(at);
        if (id == name) return HeldAttribute{at, count};
        for (std::uint64_t v = 0; v < count; ++v) at += take_number(at);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string_view>> LdapEntry::values(std::uint32_t name) const {
    const std::optional<HeldAttribute> held = find_attribute(at_, name);
    if (!held) return std::nullopt;
    const char* at = held->at;
    std::vector<std::string_view> out;
    out.reserve(held->count);
    for (std::uint64_t v = 0; v < held->count; ++v) {
        const std::uint64_t size = take_number(at);
        out.emplace_back(at, size);
        at += size;
    }
    return out;
}

bool LdapEntry::has_single_value(std::uint32_t name, std::string_view text) const {
    const std::optional<HeldAttribute> held = find_attribute(at_, name);
    if (!held || held->count != 1) return false;
    const char* at = held->at;
    const std::uint64_t size = take_number(at);
    return ascii_equal_ignoring_case(std::string_view(at, size), text);
}

char* EntryBlocks::room(std::size_t size) {
    if (size > left_) {
        // Blocks grow from a few KiB, so that a search of one entry takes little; an entry larger
        // than a block gets a block of its own size.
        const std::size_t block = std::max(size, std::min(kBlock, std::size_t{4096} << std::min<std::size_t>(blocks_.size(), 8)));
        blocks_.push_back(std::make_unique<char[]>(block));
        next_ = blocks_.back().get();
        left_ = block;
    }
    char* out = next_;
    next_ += size;
    left_ -= size;
    return out;
}

void EntryBlocks::keep(EntryBlocks&& other) {
    // The blocks move whole; this one's free room stays where it was.
    for (std::unique_ptr<char[]>& block : other.blocks_) blocks_.insert(blocks_.begin(), std::move(block));
    other.blocks_.clear();
    other.left_ = 0;
    other.next_ = nullptr;
}

std::string first_rdn(std::string_view dn) { return std::string(dn.substr(0, first_rdn_size(dn))); }

std::optional<std::string> rdn_filter(std::string_view dn) {
    const std::string_view rdn = dn.substr(0, first_rdn_size(dn));
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string filter = "(&";
    std::size_t at = 0;
    while (at <= rdn.size()) {
        const std::size_t equals = rdn.find('=', at);
        if (equals == std::string_view::npos || equals == at) return std::nullopt;
        const std::string_view type = rdn.substr(at, equals - at);
        // A value written as its BER encoding asserts nothing plainly.
        if (equals + 1 < rdn.size() && rdn[equals + 1] == '#') return std::nullopt;
        std::string value;
        std::size_t i = equals + 1;
        for (; i < rdn.size() && rdn[i] != '+'; ++i) {
            if (rdn[i] != '\\') {
                value += rdn[i];
                continue;
            }
            if (++i == rdn.size()) return std::nullopt;
            if (i + 1 < rdn.size() && hex(rdn[i]) >= 0 && hex(rdn[i + 1]) >= 0) {
                value += static_cast<char>(hex(rdn[i]) * 16 + hex(rdn[i + 1]));
                ++i;
            } else {
                value += rdn[i];
            }
        }
        filter += "(" + std::string(type) + "=";
        static constexpr char kDigits[] = "0123456789abcdef";
        for (const char c : value) {
            if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
                filter += '\\';
                filter += kDigits[static_cast<unsigned char>(c) >> 4];
                filter += kDigits[static_cast<unsigned char>(c) & 15];
            } else {
                filter += c;
            }
        }
        filter += ")";
        at = i + 1;
    }
    return filter + ")";
}

void Connection::Unbind::operator()(::ldap* handle) const { ldap_unbind_ext_s(handle, nullptr, nullptr); }

std::expected<Connection, LdapError> Connection::open(const LdapTarget& target) {
    if (target.user && !target.tls && !http::is_loopback_host(target.host))
        return std::unexpected(LdapError::client("a password is sent only over TLS: write ldaps:// for " + target.host +
                                                 " (plain ldap:// takes a password to a loopback address alone)"));
    Connection connection(target);
    if (std::expected<void, ConnectFailure> made = connection.connect(); !made)
        return std::unexpected(std::move(made.error().error));
    return connection;
}

std::expected<void, Connection::ConnectFailure> Connection::connect() const {
    const LdapTarget& target = target_;
    handle_.reset();
    const auto fail = [](LdapError error, bool timed_out = false) {
        return std::unexpected(ConnectFailure{std::move(error), timed_out});
    };
    LDAP* raw = nullptr;
    if (const int code = ldap_initialize(&raw, target.url.c_str()); code != LDAP_SUCCESS)
        return fail(LdapError::client(result_text(raw, code)));
    std::unique_ptr<::ldap, Unbind> made(raw);
    const int version = LDAP_VERSION3;
    ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
    // A referral is never followed: it could lead the bind's name elsewhere.
    ldap_set_option(raw, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // A stalled server cannot hold the interpreter forever: the HTTP agent's limits.
    const timeval connect = seconds(kConnectSeconds);
    const timeval idle = seconds(http::http_timeout_from_environment());
    ldap_set_option(raw, LDAP_OPT_NETWORK_TIMEOUT, &connect);
    ldap_set_option(raw, LDAP_OPT_TIMEOUT, &idle);
    if (target.tls) trust_authorities_named_now(raw);
    // No single message may make the client hold more than a whole reply may.
    Sockbuf* buffer = nullptr;
    if (ldap_get_option(raw, LDAP_OPT_SOCKBUF, &buffer) == LDAP_OPT_SUCCESS && buffer != nullptr) {
        ber_len_t largest = static_cast<ber_len_t>(http::kResponseBodyLimit);
        ber_sockbuf_ctrl(buffer, LBER_SB_OPT_SET_MAX_INCOMING, &largest);
    }

    // Connected before the bind, so that neither the TCP connection nor a TLS handshake waits
    // longer than the connect limit or past a Ctrl-C.
    const ConnectOutcome connected = connect_watched(raw, kConnectSeconds);
    if (connected.interrupted) return fail(LdapError::client(kInterruptedText));
    if (connected.timed_out)
        return fail(LdapError::client(std::string(target.tls ? "TLS handshake: " : "") +
                                      "no answer from the server within " + std::to_string(kConnectSeconds) + " s"),
                    true);

    std::string password = target.password.value_or("");
    berval credentials{static_cast<ber_len_t>(password.size()), password.data()};
    const std::string user = target.user.value_or("");
    int id = 0;
    int code = connected.code;
    if (code == LDAP_SUCCESS) code = ldap_sasl_bind(raw, user.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, &id);
    if (code == LDAP_SUCCESS) {
        ReplyClock clock(http::http_timeout_from_environment(), WaitClock::now());
        ReplyClock::Span charged{};
        std::expected<LDAPMessage*, SearchFailure> answer = next_own_message(raw, id, clock, charged);
        if (!answer) {
            // The bind's outcome is wanted only with a user; a connection that failed is no use either way.
            return fail(LdapError::client(answer.error().text), answer.error().code == LDAP_TIMEOUT);
        }
        code = result_code(raw, *answer);
    }
    if (code == LDAP_SERVER_DOWN && target.tls && certificate_was_refused(target, connect))
        return fail(LdapError::client(
            result_text(nullptr, code) + ": the server's TLS certificate was not trusted (signed by an authority "
            "the system does not trust, or made out to another name; LDAPTLS_CACERT names an authority to trust)"));
    if (code < 0) return fail(LdapError::client(result_text(raw, code)));
    if (target.user && code != LDAP_SUCCESS) return fail(LdapError::bind(result_text(raw, code)));
    handle_ = std::move(made);
    return {};
}

std::expected<bool, SearchFailure> Connection::offers_paging(LDAP* handle) const {
    char supported[] = "supportedControl";
    char* attributes[] = {supported, nullptr};
    int id = 0;
    const int code = ldap_search_ext(handle, "", LDAP_SCOPE_BASE, "(objectClass=*)", attributes, 0, nullptr, nullptr,
                                     nullptr, LDAP_NO_LIMIT, &id);
    if (code < 0) return std::unexpected(SearchFailure{code, result_text(handle, code)});
    if (code != LDAP_SUCCESS) return false;
    ReplyClock clock(http::http_timeout_from_environment(), WaitClock::now());
    ReplyClock::Span charged{};
    bool offered = false;
    bool read = false;
    for (;;) {
        std::expected<LDAPMessage*, SearchFailure> got = next_own_message(handle, id, clock, charged);
        if (!got) return std::unexpected(std::move(got.error()));
        std::unique_ptr<LDAPMessage, MessageFree> message(*got);
        const int type = ldap_msgtype(message.get());
        if (type == LDAP_RES_SEARCH_ENTRY && std::exchange(read, true))
            return std::unexpected(SearchFailure{LDAP_DECODING_ERROR, "the server's root DSE came as several entries"});
        if (type == LDAP_RES_SEARCH_ENTRY) {
            berval** values = ldap_get_values_len(handle, message.get(), supported);
            for (berval** value = values; value != nullptr && *value != nullptr; ++value)
                offered = offered || std::string_view((*value)->bv_val, (*value)->bv_len) == LDAP_CONTROL_PAGEDRESULTS;
            ldap_value_free_len(values);
        } else if (type == LDAP_RES_SEARCH_RESULT) {
            // A root DSE hidden from the bound user offers nothing.
            return result_code(handle, message.release()) == LDAP_SUCCESS && offered;
        }
    }
}

SearchFailure Connection::stalled(SearchFailure failure) const {
    const std::uint64_t run = current_run_serial();
    if (failure.code != LDAP_TIMEOUT || run == 0 || run != run_) return failure;
    failure.text += http::waited_in_all(run_began_);
    stall_ = Stall{run, failure};
    return failure;
}

Connection::Outcome Connection::search(const std::string& base, Scope scope, const std::string& filter,
                                       const std::vector<std::string>* attributes) const {
    std::vector<std::optional<Outcome>> outcomes = search_each({base}, scope, filter, attributes);
    return std::move(*outcomes.front());
}

std::vector<std::optional<Connection::Outcome>> Connection::search_each(const std::vector<std::string>& bases,
                                                                        Scope scope, const std::string& filter,
                                                                        const std::vector<std::string>* named) const {
    char all_user[] = "*";
    char all_operational[] = "+";
    std::vector<char*> asked;
    char no_attribute[] = "1.1";
    if (named && named->empty()) {
        asked = {no_attribute};
    } else if (named) {
        // libldap reads the names and never writes them.
        for (const std::string& name : *named) asked.push_back(const_cast<char*>(name.c_str()));
    } else {
        asked = {all_user, all_operational};
    }
    asked.push_back(nullptr);
    char** attributes = asked.data();
    std::vector<std::optional<Outcome>> outcomes(bases.size());
    if (bases.empty()) return outcomes;
    if (const std::uint64_t run = current_run_serial(); run != run_) {
        run_ = run;
        run_began_ = WaitClock::now();
    }
    // A server that stopped answering earlier in the query is not waited for again.
    if (stall_ && run_ != 0 && stall_->run == run_) {
        outcomes.front() = std::unexpected(stall_->failure);
        return outcomes;
    }
    if (!handle_)
        if (std::expected<void, ConnectFailure> made = connect(); !made) {
            outcomes.front() = std::unexpected(stalled(SearchFailure{
                made.error().timed_out ? LDAP_TIMEOUT : LDAP_SERVER_DOWN, std::move(made.error().error.text)}));
            return outcomes;
        }
    LDAP* handle = handle_.get();
    struct Running {
        std::size_t index;
        int id;
        // The time of the connection charged to its answer (its page's, when paged).
        ReplyClock::Span charged{};
        EntryBatch batch;
        std::uint64_t received = 0;
        WaitClock::time_point sent;
        std::optional<WaitClock::time_point> first;
        // The messages of every search received before this one's first, and this one's own.
        std::uint64_t before = 0;
        std::uint64_t own = 0;
        // Asked in pages: the cookie of the page asked (empty for the first), the entries held
        // before it, and the pages in a row before it that brought none; and the failure of the
        // search asked whole, which the server ended at its size limit.
        bool paged = false;
        std::optional<SearchFailure> whole;
        std::string cookie;
        std::size_t page_start = 0;
        std::size_t empty_pages = 0;
    };
    std::uint64_t messages = 0;
    ReplyClock clock(http::http_timeout_from_environment(), WaitClock::now());
    const std::optional<std::size_t> forced = test_in_flight();
    bool streaming = false;
    StreamPause pause;
    std::vector<Running> running;  // in the order they were sent
    EntryScratch scratch;
    std::size_t sent = 0;
    // The client's own failures leave the connection out of step or dead: the next search makes
    // another. The failure goes to the search at `index`, and no search after it keeps an outcome.
    const auto end_at = [&](std::size_t index, SearchFailure failure) {
        handle_.reset();
        outcomes[index] = std::unexpected(stalled(std::move(failure)));
        for (std::size_t i = index + 1; i < outcomes.size(); ++i) outcomes[i].reset();
        return std::move(outcomes);
    };
    const auto first_unanswered = [&] {
        std::size_t index = 0;
        while (index < outcomes.size() && outcomes[index]) ++index;
        return index;
    };
    // Sends the search (its page, when paged) of `search`'s base, whose answer is then awaited
    // afresh: the code ldap_search_ext gave.
    const auto send = [&](Running& search) {
        LDAPControl* page = nullptr;
        if (search.paged) {
            berval cookie{static_cast<ber_len_t>(search.cookie.size()), search.cookie.data()};
            if (const int made = ldap_create_page_control(handle, kPageSize, &cookie, 0, &page); made != LDAP_SUCCESS)
                return made;
        }
        LDAPControl* controls[] = {page, nullptr};
        const int code = ldap_search_ext(handle, bases[search.index].c_str(), static_cast<int>(scope), filter.c_str(),
                                         attributes, 0, page != nullptr ? controls : nullptr, nullptr, nullptr,
                                         LDAP_NO_LIMIT, &search.id);
        if (page != nullptr) ldap_control_free(page);
        search.charged = ReplyClock::Span::zero();
        search.sent = WaitClock::now();
        search.first.reset();
        return code;
    };
    while (sent < bases.size() || !running.empty()) {
        while (sent < bases.size() && running.size() < forced.value_or(pacing_.in_flight())) {
            Running search{};
            search.index = sent;
            const int code = send(search);
            if (code < 0) return end_at(first_unanswered(), SearchFailure{code, result_text(handle, code)});
            if (code != LDAP_SUCCESS)
                outcomes[sent] = std::unexpected(SearchFailure{code, result_text(handle, code)});
            else
                running.push_back(std::move(search));
            ++sent;
        }
        if (running.empty()) continue;
        // The server may answer the searches in flight in any order, or hold one back while it
        // answers others: the wait lasts while any of them could still be charged it.
        ReplyClock::Span most_left = ReplyClock::Span::zero();
        for (const Running& r : running) most_left = std::max(most_left, clock.left(r.charged));
        std::expected<LDAPMessage*, SearchFailure> got =
            next_message(handle, LDAP_RES_ANY, clock, most_left,
                         pause.before_next(handle, streaming || running.size() >= kBatchedInFlight));
        if (!got) return end_at(first_unanswered(), std::move(got.error()));
        std::unique_ptr<LDAPMessage, MessageFree> message(*got);
        const int id = ldap_msgid(message.get());
        const auto search = std::find_if(running.begin(), running.end(), [&](const Running& r) { return r.id == id; });
        // A message of no search in flight is charged to the oldest, so that such messages
        // cannot keep the wait going.
        Running& charged = search == running.end() ? running.front() : *search;
        if (!clock.charge(charged.charged, WaitClock::now())) return end_at(charged.index, whole_reply_failure(clock));
        if (search == running.end()) continue;
        const int type = ldap_msgtype(message.get());
        if (!search->first) {
            search->first = WaitClock::now();
            search->before = messages;
            pacing_.first_answered(*search->first - search->sent);
        }
        ++messages;
        ++search->own;
        if (type == LDAP_RES_SEARCH_ENTRY) {
            auto [entry, received] = read_entry(handle, message.get(), *names_, scratch, search->batch.blocks);
            streaming = search->batch.entries.size() >= SearchPacing::kStreamingEntries;
            pause.read(received);
            search->batch.entries.push_back(entry);
            search->received += received;
            if (search->received > kSearchBytes)
                return end_at(search->index, SearchFailure{LDAP_SIZELIMIT_EXCEEDED, "the search's entries exceed " +
                                                                                      std::to_string(kSearchBytes) + " bytes"});
            if (search->batch.entries.size() > kSearchEntries)
                return end_at(search->index,
                              SearchFailure{LDAP_SIZELIMIT_EXCEEDED, "the search returned more than " +
                                                                         std::to_string(kSearchEntries) + " entries"});
        } else if (type == LDAP_RES_SEARCH_RESULT) {
            // Its share of the time its messages came in, which those of others came in between.
            pacing_.streamed(WaitClock::now() - *search->first, search->own, messages - search->before);
            streaming = false;
            const SearchEnd end = search_end(handle, message.release());
            const bool first_page = search->paged && search->cookie.empty() && search->batch.entries.empty();
            std::optional<SearchFailure> failure;
            const bool at_limit = !search->paged && end.code == LDAP_SIZELIMIT_EXCEEDED && scope != Scope::Base;
            if (at_limit) {
                search->whole = SearchFailure{end.code, result_text(handle, end.code)};
                // The root DSE is asked the first time a search ends at the limit.
                if (!paging_) {
                    std::expected<bool, SearchFailure> offered = offers_paging(handle);
                    if (!offered) return end_at(first_unanswered(), std::move(offered.error()));
                    paging_ = *offered;
                    // That wait had limits of its own: no search in flight is charged it.
                    clock.restart(WaitClock::now());
                }
            }
            if (at_limit && *paging_) {
                // Ended at the server's size limit: asked again in pages, which a server may let
                // go past it. (Asked whole first, since a server spends more on a paged search:
                // slapd twice the time on a listing of 1,000.)
                search->paged = true;
                search->batch = EntryBatch{};
                search->received = 0;
            } else if (first_page && end.code == LDAP_ADMINLIMIT_EXCEEDED) {
                // Paging refused to the bound user, or a page this large: the search fails as it
                // did asked whole, and no later one is asked again in pages.
                paging_ = false;
                failure = std::move(search->whole);
            } else if (search->paged && end.code == LDAP_SUCCESS && end.cookie && !end.cookie->empty()) {
                const bool empty = search->batch.entries.size() == search->page_start;
                search->empty_pages = empty ? search->empty_pages + 1 : 0;
                if (search->empty_pages == kMostEmptyPages)
                    failure = SearchFailure{LDAP_OTHER, "the server sent " + std::to_string(kMostEmptyPages) +
                                                            " pages in a row that held no entry, each naming a next one"};
                search->cookie = *end.cookie;
                search->page_start = search->batch.entries.size();
            } else {
                // Ended at the limit, the search's own text is the one read before the root DSE's.
                if (at_limit)
                    failure = std::move(search->whole);
                else if (end.code != LDAP_SUCCESS)
                    failure = SearchFailure{end.code, result_text(handle, end.code)};
                else
                    outcomes[search->index] = std::move(search->batch);
            }
            if (!failure && !outcomes[search->index]) {
                search->own = 0;
                const int code = send(*search);
                if (code < 0) return end_at(first_unanswered(), SearchFailure{code, result_text(handle, code)});
                if (code == LDAP_SUCCESS) continue;
                failure = SearchFailure{code, result_text(handle, code)};
            }
            if (failure) outcomes[search->index] = std::unexpected(std::move(*failure));
            running.erase(search);
        }
    }
    return outcomes;
}

void SearchPacing::first_answered(Span waited) {
    if (!least_wait_ || waited < *least_wait_) least_wait_ = waited;
}

void SearchPacing::streamed(Span took, std::uint64_t own, std::uint64_t all) {
    const double share = all == 0 ? 1.0 : static_cast<double>(own) / static_cast<double>(all);
    const double ns = share * static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
    stream_ns_ = stream_ns_ ? 0.75 * *stream_ns_ + 0.25 * ns : ns;
    const double count = static_cast<double>(own);
    messages_ = messages_ ? 0.75 * *messages_ + 0.25 * count : count;
    last_messages_ = own;
}

std::size_t SearchPacing::in_flight() const {
    if (!least_wait_ || !stream_ns_ || !messages_) return 1;
    // Small while the last search was and the recent ones were on average: one listing of many
    // entries is enough to send the next ones with care. A search's messages are its entries
    // and its result.
    if (std::max(*messages_, static_cast<double>(last_messages_)) <= static_cast<double>(kStreamingEntries + 1))
        return kMostInFlight;
    const double wait_ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(*least_wait_).count());
    // A microsecond at least: a search whose entries come in the packet of its result takes none.
    const double more = std::round(2.0 * wait_ns / std::max(*stream_ns_, 1000.0));
    return more >= static_cast<double>(kMostInFlight - 1) ? kMostInFlight : 1 + static_cast<std::size_t>(more);
}

std::string Connection::escape_filter_value(std::string_view value) const {
    std::string bytes(value);
    berval in{static_cast<ber_len_t>(bytes.size()), bytes.data()};
    berval out{0, nullptr};
    if (ldap_bv2escaped_filter_value(&in, &out) != 0) return {};
    std::string escaped(out.bv_val, out.bv_len);
    ldap_memfree(out.bv_val);
    return escaped;
}

}  // namespace tolvo::ldap
