// IMAP mailboxes through the `curl` program: a root, its folders, and each
// folder's messages by UID. Folders are listed when the adapter opens, and the
// UIDs of the folder a target names in the same run; another folder's UIDs, a
// message's header and a whole message are fetched the first time a query
// needs them and kept, a message's header or whole text together
// with those of the messages after it through one child and one connection, a
// few to a FETCH command. A query that reads only some header fields of a
// folder's messages has just those fields fetched, the folder's in one run;
// they answer reads of those fields alone, and any other read still fetches the
// whole header. Every read is a BODY.PEEK, so a query never marks a message
// seen. A failed fetch is recorded for the run and asked again the next time.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/encoding/encoding.h"
#include "core/process/child_run.h"
#include "services/mail/message.h"

namespace tolvo::mail {

struct ImapError {
    std::string text;  // the whole message, "imap: ..." or "imap target: ..."
    const std::string& display() const { return text; }
};

// How every curl run of one adapter logs in. The password is only ever in
// `config`, which curl reads from its standard input.
struct CurlLogin {
    std::string base_url;               // scheme "://" [user "@"] host[:port], no password
    std::vector<std::string> args;      // "-K" "-", or "-n"; "--ssl-reqd" where TLS must be had
    std::optional<std::string> config;  // curl configuration text: `user = "NAME:PASSWORD"`
};

// The target read into its login and its folder, with the credentials of the
// target's userinfo, else of TOLVO_IMAP_USER and TOLVO_IMAP_PASS.
std::expected<std::pair<CurlLogin, std::optional<std::string>>, ImapError> read_imap_target(std::string_view target);

// A text as a double-quoted parameter of a line of curl's configuration.
std::string curl_config_quoted(std::string_view text);

// A folder name as it stands in the path of an IMAP URL.
std::string encode_folder(std::string_view name);

// The folder a LIST or LSUB reply line names, if it names one.
std::optional<std::string> parse_list_line(std::string_view line);

// The UIDs of the "* SEARCH" lines of a reply, in order.
std::vector<std::uint64_t> parse_search_reply(std::string_view reply);

// A UID set of a command: the UIDs in order, a run of consecutive ones as FIRST:LAST.
std::string uid_set(std::span<const std::uint64_t> uids);

// One part of a message's section as a FETCH response carried it: the bytes from `origin` on,
// with the message's size where the response gave it too.
struct FetchedSection {
    std::uint64_t uid = 0;
    std::uint64_t origin = 0;
    std::optional<std::uint64_t> size;
    std::string bytes;
};

// The parts of `section` (BODY[section], whole or from an origin: "HEADER", or "" for the whole
// message) of the FETCH responses in `replies`, every line a server sent as it came, in order, each
// with the UID its response names. Only the responses of a command that the server completed with
// OK count; reading stops at the first response that does not parse, so nothing after a line it
// cannot follow is trusted.
std::vector<FetchedSection> parse_fetched_sections(std::string_view replies, std::string_view section);

// What one transfer of a curl run of several wrote, whether it made a connection of its own, and
// its exit code; none for one that curl ended within.
struct TransferOutput {
    std::string text;
    bool connected = true;
    std::optional<int> exit_code;
};

class ImapAdapter final : public Adapter {
public:
    static std::expected<ImapAdapter, ImapError> open(std::string_view target, DecodeOptions options);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    bool declares_references() const override { return false; }
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    // Told the properties the rest of a query reads of a folder's messages, reads just those
    // header fields of the messages the step keeps.
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override;
    void prefetch_properties(std::span<const NodeId> nodes, std::span<const std::string> properties) const override;

    std::string locator(NodeId node) const;

private:
    enum class Kind : std::uint8_t { Root, Folder, Message };
    struct Node {
        NodeId parent = 0;
        Kind kind = Kind::Root;
        std::string folder;  // a folder's or a message's folder
        std::uint64_t uid = 0;
        std::optional<std::vector<NodeId>> children;
    };
    struct WholeMessage {
        std::string body;
        std::string encoding;
        std::uint64_t replaced = 0;
    };
    using MessageKey = std::pair<std::string, std::uint64_t>;

    ImapAdapter(CurlLogin login, DecodeOptions options) : login_(std::move(login)), options_(std::move(options)) {}

    // One curl run over the URLs, in order, with the adapter's login and limits.
    struct CurlRun {
        ChildRunOptions options;
        ChildRun run;
        std::optional<std::string> broken() const;
        std::string error_text() const;  // curl's standard error, trimmed
    };
    // curl options, each with its parameters.
    using CurlOptions = std::vector<std::vector<std::string>>;
    // The time limits of every transfer, and the whole run's deadline in seconds.
    static std::pair<CurlOptions, std::uint64_t> curl_limits();
    CurlRun run_curl_words(std::vector<std::string> argv, std::string_view input, std::uint64_t deadline) const;
    CurlRun start_curl(std::vector<std::string> urls, std::vector<std::string> options) const;
    // One transfer of a run of several: its URL, its command, and where it writes.
    struct Transfer {
        std::string url;
        std::string command;
        CurlOptions output;
    };
    struct TransferRun {
        std::vector<TransferOutput> transfers;
        std::string errors;  // the first line of curl's standard error
    };
    // The transfers, in order, in one curl run with the adapter's login and limits, which reuses
    // one connection for them while it can; the failure of a run cut short.
    std::expected<TransferRun, std::string> run_transfers(std::span<const Transfer> transfers) const;
    // Every line the server sent for the commands on `folder`, one transfer each and all in one
    // curl run, as one text for each connection the run made, with each transfer's exit code and
    // the first line of curl's standard error; the failure of a run cut short.
    struct FetchReplies {
        std::vector<std::string> streams;
        std::vector<int> exit_codes;
        std::string errors;
    };
    std::expected<FetchReplies, std::string> fetch_replies(const std::string& folder,
                                                           std::span<const std::string> commands) const;
    // What reading a section of some messages gave each: its bytes, or why it could not be read.
    using SectionReads = std::map<std::uint64_t, std::expected<std::string, std::string>>;
    // Reads the section `section` ("HEADER", "HEADER.FIELDS (...)", or "" for the whole message) of
    // the messages `uids` of `folder` with BODY.PEEK, which leaves their flags as they were: a
    // first part of each, a few messages to a command, then the rest in parts of a size that curl
    // takes. The failure of a run cut short.
    std::expected<SectionReads, std::string> peek_sections(const std::string& folder,
                                                           std::span<const std::uint64_t> uids,
                                                           std::string_view section) const;
    // How many headers a first command asks: kHeadersPerCommand until headers were read, then as
    // many as the largest first part read so far lets curl take (see kCountBudget).
    std::size_t headers_per_command() const;
    // How many messages a first command asks some fields of: as many as the largest such part read
    // so far lets curl take, kAssumedFields taken for it before any.
    std::size_t fields_per_command() const;
    // Reads the header fields `names` (lower-case; "content-type" among them) of the messages
    // `nodes` of one folder that hold neither their header nor those fields yet. A message whose
    // fields might read otherwise within its whole header has its whole header read instead;
    // failures are left for the whole header's read to meet and record.
    void read_fields(std::span<const NodeId> nodes, const std::vector<std::string>& names) const;
    // The decoded output of one curl run, or the failure's text.
    std::expected<std::string, std::string> run_text(const std::string& url, std::optional<std::string> command) const;
    std::expected<std::string, std::string> run_bytes(const std::string& url,
                                                      std::optional<std::string> command) const;
    // The messages of the folder `node` as a UID SEARCH gave them, made its children.
    std::vector<NodeId> keep_messages(NodeId node, std::string_view reply) const;
    // The URL that names a message, as the source of its text.
    std::string message_url(const std::string& folder, std::uint64_t uid) const;
    const Node* message_node(NodeId node) const;
    const HeaderFields* headers(NodeId node) const;
    void keep_header(const MessageKey& key, const std::string& url, std::string_view bytes) const;
    // The messages of `node`'s folder from `node` on whose `cached` holds nothing yet, at most `most`.
    template <typename Cache>
    std::vector<std::uint64_t> unread_from(NodeId node, const Cache& cached, std::size_t most) const;
    // Reads the headers of `node` and of the messages after it in its folder not read yet, up to
    // kHeaderBatch, at once; those that fail are left unread. The failure of `node`'s own read.
    std::optional<std::string> read_headers_from(NodeId node) const;
    // Each curl run logs in anew, which costs as much as a few dozen commands: a folder of a few
    // thousand messages comes in one run. Its first parts stay within kRunBytes.
    static constexpr std::size_t kHeaderBatch = 4096;
    static constexpr std::size_t kBodyBatch = 64;
    // curl counts the bytes it holds unread once more at every untagged line of a reply, and fails
    // a command whose count passes 300 KiB; a command that asks for 7 headers of at most 8 KiB
    // each, or 4 messages of at most 16 KiB, stays well below that whatever the messages hold, and
    // so does one of 64 KiB of a message of plain lines. A part that curl still fails is asked
    // again in halves, down to 1 KiB, which nothing can push past that count.
    static constexpr std::size_t kHeadersPerCommand = 7;
    // What curl counts grows with the bytes of a command's reply and, at each message, with the
    // bytes it already holds of the messages after it: measured against dovecot, 7 first parts of
    // 8 KiB, 14 of 2.5 KiB and 26 of 160 bytes stay below 300 KiB, while 10, 20 and 80 do not.
    // Commands of kCountBudget / (3 h + 8 KiB) headers of at most h bytes keep to those figures;
    // a command that curl still fails has its messages asked again alone.
    static constexpr std::size_t kCountBudget = 225 * 1024;
    static constexpr std::size_t kMostHeadersPerCommand = 32;
    // A command for some fields of n messages whose parts are at most h bytes makes curl count
    // about n * n * (h + kFieldsOverhead) / 2, the bytes of the reply held once more at each
    // response: n = sqrt(kCountBudget / (h + kFieldsOverhead)) keeps well below the limit.
    static constexpr std::size_t kFieldsOverhead = 96;
    static constexpr std::size_t kAssumedFields = 128;
    static constexpr std::size_t kMostFieldsPerCommand = 64;
    // A folder of more messages than this has its first few headers read alone first, to size the
    // commands for the rest by them.
    static constexpr std::size_t kSizedAbove = 64;
    static constexpr std::size_t kHeaderPart = 8192;
    static constexpr std::size_t kMessagesPerCommand = 4;
    static constexpr std::size_t kMessagePart = 16384;
    static constexpr std::size_t kLaterPart = 65536;
    static constexpr std::size_t kLeastPart = 1024;
    // The parts one curl run asks for at most, well below the output cap of a run.
    static constexpr std::size_t kRunBytes = 32 * 1024 * 1024;
    static_assert(kHeaderBatch * kHeaderPart <= kRunBytes);
    const WholeMessage* whole(NodeId node) const;

    CurlLogin login_;
    DecodeOptions options_;
    mutable std::vector<Node> nodes_;
    mutable std::map<MessageKey, HeaderFields> header_cache_;
    mutable std::map<MessageKey, WholeMessage> message_cache_;
    // Some header fields of a message read without the rest: the names asked, and what of them it has.
    struct SomeFields {
        std::vector<std::string> names;
        HeaderFields fields;
    };
    mutable std::map<MessageKey, SomeFields> fields_cache_;
    // The largest first part of some fields read so far; 0 before any.
    mutable std::size_t largest_fields_ = 0;
    // The largest first part of a header read so far, at most kHeaderPart; 0 before any.
    mutable std::size_t largest_header_ = 0;
};

}  // namespace tolvo::mail
