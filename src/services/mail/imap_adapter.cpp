#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <random>
#include <unordered_set>

#include "core/io/read_file.h"
#include "core/process/child_run.h"
#include "core/target/display_target.h"
#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "exec/run/frame.h"
#include "net/http/agent.h"
#include "services/mail/imap.h"
#include "services/mail/mailbox.h"

namespace tolvo::mail {

namespace {

std::vector<std::string_view> reply_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The start of a line that curl writes after each transfer of a run and that no reply holds: a
// random mark, new for each run.
std::string transfer_mark() {
    std::random_device random;
    std::string mark = "\n--tolvo-";
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        mark += part;
    }
    return mark + ' ';
}

// Options, each with its parameters, as lines of curl's configuration.
std::string config_lines(const std::vector<std::vector<std::string>>& options) {
    std::string out;
    for (const std::vector<std::string>& option : options) {
        out += option.front();
        for (std::size_t i = 1; i < option.size(); ++i) out += " " + curl_config_quoted(option[i]);
        out += '\n';
    }
    return out;
}

// A run's output cut at its transfers' marks, each mark followed by the transfer's count of new
// connections and its exit code; a last part without a mark is that of the transfer curl ended
// within.
std::vector<TransferOutput> transfer_outputs(std::string_view output, std::string_view mark) {
    std::vector<TransferOutput> transfers;
    while (!output.empty()) {
        const std::size_t at = output.find(mark);
        const std::size_t line_end = at == std::string_view::npos ? at : output.find('\n', at + mark.size());
        if (line_end == std::string_view::npos) {
            transfers.push_back({std::string(output), false, std::nullopt});
            break;
        }
        const std::string_view counts = output.substr(at + mark.size(), line_end - at - mark.size());
        const std::size_t blank = counts.find(' ');
        int code = -1;
        if (blank != std::string_view::npos) {
            const std::string_view text = counts.substr(blank + 1);
            if (std::from_chars(text.data(), text.data() + text.size(), code).ptr != text.data() + text.size())
                code = -1;
        }
        transfers.push_back({std::string(output.substr(0, at)), counts.substr(0, blank) != "0", code});
        output.remove_prefix(line_end + 1);
    }
    return transfers;
}

// Messages come in network form; the tree shows line feeds alone.
std::string without_carriage_returns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

std::pair<ImapAdapter::CurlOptions, std::uint64_t> ImapAdapter::curl_limits() {
    // curl keeps the limits of our own web requests: 30 s to connect, the idle limit, and the whole
    // exchange's deadline, which the run enforces too; it ends on Ctrl-C.
    const std::uint64_t idle = http::http_timeout_from_environment();
    const std::uint64_t deadline = http::request_deadline_seconds(idle);
    CurlOptions limits{{"-s"},
                       {"-S"},
                       {"--connect-timeout", "30"},
                       {"--speed-limit", "1"},
                       {"--speed-time", std::to_string(idle)},
                       {"--max-time", std::to_string(deadline)}};
    return {std::move(limits), deadline};
}

ImapAdapter::CurlRun ImapAdapter::run_curl_words(std::vector<std::string> argv, std::string_view input,
                                                 std::uint64_t deadline) const {
    CurlRun out;
    out.options.standard_error = ChildStderr::Capture;
    out.options.deadline_seconds = deadline;
    out.options.output_cap = http::kResponseBodyLimit;
    out.run = run_child_process("curl", true, std::move(argv), input, out.options);
    return out;
}

ImapAdapter::CurlRun ImapAdapter::start_curl(std::vector<std::string> urls, std::vector<std::string> options) const {
    auto [limits, deadline] = curl_limits();
    std::vector<std::string> argv{"curl"};
    for (std::vector<std::string>& option : limits) argv.insert(argv.end(), option.begin(), option.end());
    for (std::string& url : urls) {
        argv.emplace_back("--url");
        argv.push_back(std::move(url));
    }
    argv.insert(argv.end(), login_.args.begin(), login_.args.end());
    argv.insert(argv.end(), std::make_move_iterator(options.begin()), std::make_move_iterator(options.end()));
    return run_curl_words(std::move(argv), login_.config.value_or(""), deadline);
}

std::expected<ImapAdapter::TransferRun, std::string> ImapAdapter::run_transfers(
    std::span<const Transfer> transfers) const {
    // The first transfer on the command line, the others after it in the configuration curl reads
    // from its standard input, each with the limits and the login again, and each followed by a
    // line of its own that no reply holds.
    auto [limits, deadline] = curl_limits();
    const std::string mark = transfer_mark();
    // The login's own options apart from its configuration, which comes on standard input.
    CurlOptions login;
    for (const std::string& arg : login_.args)
        if (arg != "-K" && arg != "-") login.push_back({arg});
    std::vector<std::string> argv{"curl"};
    std::string config = login_.config.value_or("");
    for (std::size_t at = 0; at < transfers.size(); ++at) {
        CurlOptions transfer = limits;
        transfer.push_back({"--url", transfers[at].url});
        transfer.insert(transfer.end(), login.begin(), login.end());
        transfer.push_back({"-X", transfers[at].command});
        transfer.insert(transfer.end(), transfers[at].output.begin(), transfers[at].output.end());
        transfer.push_back({"-w", mark + "%{num_connects} %{exitcode}\n"});
        if (at == 0) {
            for (const std::vector<std::string>& option : transfer)
                argv.insert(argv.end(), option.begin(), option.end());
            continue;
        }
        config += "next\n" + config_lines(transfer) + login_.config.value_or("");
    }
    // Read last, so that the configuration's further transfers follow the first one.
    if (!config.empty()) argv.insert(argv.end(), {"-K", "-"});
    const CurlRun curl = run_curl_words(std::move(argv), config, deadline);
    if (std::optional<std::string> broken = curl.broken()) return std::unexpected(std::move(*broken));
    // Each failed transfer writes a line of its own; the first tells what went wrong.
    std::string errors = curl.error_text();
    errors.resize(std::min(errors.size(), errors.find('\n')));
    return TransferRun{transfer_outputs(curl.run.output, mark), std::move(errors)};
}

std::expected<ImapAdapter::FetchReplies, std::string> ImapAdapter::fetch_replies(
    const std::string& folder, std::span<const std::string> commands) const {
    // Every transfer writes the lines it received (literals included, and nothing curl sent) to the
    // standard output, and its own output, the untagged lines, nowhere.
    const std::string url = login_.base_url + "/" + encode_folder(folder);
    std::vector<Transfer> transfers;
    transfers.reserve(commands.size());
    for (const std::string& command : commands) transfers.push_back({url, command, {{"-o", "/dev/null"}, {"-D", "-"}}});
    std::expected<TransferRun, std::string> run = run_transfers(transfers);
    if (!run) return std::unexpected(std::move(run.error()));
    // A connection's lines follow on from those of the transfers before it on that connection (a
    // reply that one left unread is read on by the next), while a transfer that connected anew
    // starts a text of its own.
    FetchReplies out{{}, {}, std::move(run->errors)};
    for (TransferOutput& transfer : run->transfers) {
        if (out.streams.empty() || transfer.connected) out.streams.push_back(std::move(transfer.text));
        else out.streams.back() += transfer.text;
        if (transfer.exit_code) out.exit_codes.push_back(*transfer.exit_code);
    }
    return out;
}

std::expected<ImapAdapter::SectionReads, std::string> ImapAdapter::peek_sections(
    const std::string& folder, std::span<const std::uint64_t> uids, std::string_view section) const {
    // BODY[...] sets a message's \Seen flag; BODY.PEEK[...] reads the same bytes and leaves the
    // flags alone. A command's reply reaches us through curl's header output, which curl caps, so
    // a message comes in parts: a first part of each, a few messages to a command (the whole
    // message's size with it), then the rest, one part to a command.
    const bool whole = section.empty();
    struct Wanted {
        std::string bytes;
        std::optional<std::uint64_t> size;
        std::size_t part = 0;
        bool done = false;
        bool alone = false;  // asked again on its own after a command for several left it out
    };
    std::map<std::uint64_t, Wanted> wanted;
    for (const std::uint64_t uid : uids) wanted[uid].part = whole ? kMessagePart : kHeaderPart;
    SectionReads out;
    auto fail = [&](std::uint64_t uid, std::string text) {
        out.emplace(uid, std::unexpected(std::move(text)));
        wanted.erase(uid);
    };
    struct Asked {
        std::uint64_t uid;
        std::uint64_t origin;
        std::size_t length;
    };
    for (bool first = true; !wanted.empty(); first = false) {
        std::vector<std::string> commands;
        std::vector<std::vector<Asked>> asked;
        if (first) {
            const std::size_t per_command = whole                ? kMessagesPerCommand
                                            : section == "HEADER" ? headers_per_command()
                                                                  : fields_per_command();
            const std::string items = whole ? "RFC822.SIZE BODY.PEEK[]" : "BODY.PEEK[" + std::string(section) + "]";
            std::vector<std::uint64_t> all;
            for (const auto& [uid, state] : wanted) all.push_back(uid);
            for (std::size_t at = 0; at < all.size(); at += per_command) {
                const std::span<const std::uint64_t> some(all.data() + at, std::min(per_command, all.size() - at));
                const std::size_t part = wanted[some.front()].part;
                commands.push_back("UID FETCH " + uid_set(some) + " (" + items + "<0." + std::to_string(part) + ">)");
                asked.emplace_back();
                for (const std::uint64_t uid : some) asked.back().push_back(Asked{uid, 0, part});
            }
        } else {
            // From where each message's bytes end: parts up to one byte past the size it gave,
            // so that the last part comes back short and tells the end; one part when it gave none.
            std::size_t planned = 0;
            for (auto& [uid, state] : wanted) {
                std::uint64_t origin = state.bytes.size();
                const std::uint64_t end = state.size && *state.size >= origin ? *state.size + 1 : origin + state.part;
                do {
                    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(state.part, end - origin));
                    commands.push_back("UID FETCH " + std::to_string(uid) + " (BODY.PEEK[" + std::string(section) +
                                       "]<" + std::to_string(origin) + "." + std::to_string(length) + ">)");
                    asked.push_back({Asked{uid, origin, length}});
                    origin += length;
                    planned += length;
                } while (origin < end && planned < kRunBytes);
                if (planned >= kRunBytes) break;
            }
        }
        std::expected<FetchReplies, std::string> replies = fetch_replies(folder, commands);
        if (!replies) return std::unexpected(std::move(replies.error()));
        // A part counts when a completed command answered it once.
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::optional<FetchedSection>> fetched;
        for (const std::string& stream : replies->streams)
            for (FetchedSection& part : parse_fetched_sections(stream, section)) {
                const std::pair<std::uint64_t, std::uint64_t> key{part.uid, part.origin};
                auto [at, fresh] = fetched.try_emplace(key, std::move(part));
                if (!fresh) at->second.reset();
            }
        // Each message's parts in order, as long as they follow on from its bytes.
        std::map<std::uint64_t, bool> broken_off;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const int code = i < replies->exit_codes.size() ? replies->exit_codes[i] : -1;
            for (const Asked& part : asked[i]) {
                auto state = wanted.find(part.uid);
                if (state == wanted.end() || state->second.done || broken_off[part.uid]) continue;
                auto got = fetched.find({part.uid, part.origin});
                if (got != fetched.end() && got->second && part.origin == state->second.bytes.size()) {
                    if (got->second->size) state->second.size = got->second->size;
                    state->second.bytes += got->second->bytes;
                    if (got->second->bytes.size() < part.length) state->second.done = true;
                    continue;
                }
                broken_off[part.uid] = true;
                if (code == 0 && got == fetched.end() && asked[i].size() > 1 && !state->second.alone) {
                    // Left out of a command for several messages: asked again on its own.
                    state->second.alone = true;
                } else if (code == 0 && got != fetched.end()) {
                    fail(part.uid, "the server answered UID " + std::to_string(part.uid) + " of " + folder + " twice");
                } else if (code == 0) {
                    fail(part.uid, "no message with UID " + std::to_string(part.uid) + " in " + folder);
                } else if (code != 56 && code != -1) {
                    fail(part.uid, "curl exit " + std::to_string(code) + ": " + replies->errors);
                } else if (state->second.part / 2 < kLeastPart) {
                    fail(part.uid, "curl exit " + std::to_string(code) + ": " + replies->errors);
                } else {
                    // Too much for curl at once: asked again in halves.
                    state->second.part /= 2;
                }
            }
        }
        for (auto at = wanted.begin(); at != wanted.end();) {
            Wanted& state = at->second;
            if (!state.done && state.bytes.size() > http::kResponseBodyLimit) {
                out.emplace(at->first, std::unexpected("message " + std::to_string(at->first) + " of " + folder +
                                                       " exceeds " + std::to_string(http::kResponseBodyLimit) +
                                                       " bytes"));
                at = wanted.erase(at);
            } else if (state.done) {
                out.emplace(at->first, std::move(state.bytes));
                at = wanted.erase(at);
            } else {
                // Past the first part, parts come in the size of a later command, unless halved.
                if (first && !broken_off[at->first]) state.part = kLaterPart;
                ++at;
            }
        }
    }
    return out;
}

// Why a curl run did not end as asked: it did not start, was cut short or stopped, or the run
// failed as a whole; none when curl ran to its end.
std::optional<std::string> ImapAdapter::CurlRun::broken() const {
    if (run.start_error != 0) return system_error_text(run.start_error);
    if (std::optional<std::string> cut = child_cut_short(run, options)) return run.interrupted ? *cut : "curl: " + *cut;
    if (run.wait_error != 0) return system_error_text(run.wait_error);
    if (!WIFEXITED(run.status)) return "curl exit -1: " + error_text();
    return std::nullopt;
}

std::string ImapAdapter::CurlRun::error_text() const {
    const DecodedSource errors = decode_with_encoding(run.errors, utf8_encoding(), EncodingChoice::Default);
    return std::string(trim_white_space(errors.text));
}

std::expected<std::string, std::string> ImapAdapter::run_bytes(const std::string& url,
                                                                std::optional<std::string> command) const {
    std::vector<std::string> options;
    if (command) options = {"-X", std::move(*command)};
    CurlRun curl = start_curl({url}, std::move(options));
    if (std::optional<std::string> broken = curl.broken()) return std::unexpected(std::move(*broken));
    if (const int code = WEXITSTATUS(curl.run.status); code != 0)
        return std::unexpected("curl exit " + std::to_string(code) + ": " + curl.error_text());
    return std::move(curl.run.output);
}

namespace {

// A reply's bytes as text, decoded as the target asks.
std::expected<std::string, std::string> reply_text(const DecodeOptions& options, const std::string& url,
                                                   std::string_view bytes) {
    std::expected<DecodedSource, SourceDecodeError> decoded = decode_source_text(options, url, bytes);
    if (!decoded) return std::unexpected(display_target(url) + ": " + decoded.error().message());
    return std::move(decoded->text);
}

constexpr std::string_view kListCommand = "LIST \"\" \"*\"";
constexpr std::string_view kSearchCommand = "UID SEARCH ALL";

}  // namespace

std::expected<std::string, std::string> ImapAdapter::run_text(const std::string& url,
                                                               std::optional<std::string> command) const {
    std::expected<std::string, std::string> bytes = run_bytes(url, std::move(command));
    if (!bytes) return bytes;
    return reply_text(options_, url, *bytes);
}

std::expected<ImapAdapter, ImapError> ImapAdapter::open(std::string_view target, DecodeOptions options) {
    auto read = read_imap_target(target);
    if (!read) return std::unexpected(std::move(read.error()));
    ImapAdapter adapter(std::move(read->first), std::move(options));
    const std::string root = adapter.login_.base_url + "/";
    std::expected<std::string, std::string> listing;
    // The search of the folder the target names, where it succeeded.
    std::optional<std::string> search;
    if (!read->second) {
        listing = adapter.run_text(root, std::string(kListCommand));
    } else {
        // A query of the folder a target names reads its messages first: they are searched in the
        // listing's run, on its connection, which spares a run its start and its login.
        const std::string url = root + encode_folder(*read->second);
        const Transfer transfers[] = {{root, std::string(kListCommand), {}}, {url, std::string(kSearchCommand), {}}};
        std::expected<TransferRun, std::string> run = adapter.run_transfers(transfers);
        if (!run) return std::unexpected(ImapError{"imap: " + run.error()});
        const std::vector<TransferOutput>& done = run->transfers;
        const int code = done.empty() ? -1 : done.front().exit_code.value_or(-1);
        listing = code == 0 ? reply_text(adapter.options_, root, done.front().text)
                            : std::unexpected("curl exit " + std::to_string(code) + ": " + run->errors);
        // A search that failed is asked again when a query needs the messages, and fails there.
        if (done.size() > 1 && done[1].exit_code == 0)
            if (std::expected<std::string, std::string> reply = reply_text(adapter.options_, url, done[1].text))
                search = std::move(*reply);
    }
    if (!listing) return std::unexpected(ImapError{"imap: " + listing.error()});
    std::vector<std::string> folders;
    for (std::string_view line : reply_lines(*listing))
        if (std::optional<std::string> folder = parse_list_line(line); folder && !folder->empty())
            folders.push_back(std::move(*folder));
    if (const std::optional<std::string>& wanted = read->second) {
        bool listed = false;
        for (const std::string& folder : folders) listed = listed || folder == *wanted;
        if (!listed) return std::unexpected(ImapError{"imap: no such folder: " + *wanted});
        folders = {*wanted};
    }
    adapter.nodes_.push_back(Node{});
    adapter.nodes_[0].children.emplace();
    for (std::string& folder : folders) {
        adapter.nodes_[0].children->push_back(adapter.nodes_.size());
        adapter.nodes_.push_back(Node{0, Kind::Folder, std::move(folder), 0, std::nullopt});
    }
    if (search) adapter.keep_messages(adapter.nodes_[0].children->front(), *search);
    return adapter;
}

std::vector<NodeId> ImapAdapter::keep_messages(NodeId node, std::string_view reply) const {
    std::vector<NodeId> ids;
    for (const std::uint64_t uid : parse_search_reply(reply)) {
        ids.push_back(nodes_.size());
        nodes_.push_back(Node{node, Kind::Message, nodes_[node].folder, uid, std::nullopt});
    }
    nodes_[node].children = ids;
    return ids;
}

std::vector<NodeId> ImapAdapter::children(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].kind == Kind::Message) return {};
    if (nodes_[node].children) return *nodes_[node].children;
    std::expected<std::string, std::string> reply =
        run_text(login_.base_url + "/" + encode_folder(nodes_[node].folder), std::string(kSearchCommand));
    if (!reply) {
        record_run_error("imap: " + reply.error());
        return {};
    }
    return keep_messages(node, *reply);
}

const ImapAdapter::Node* ImapAdapter::message_node(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].kind != Kind::Message) return nullptr;
    return &nodes_[node];
}

std::string ImapAdapter::message_url(const std::string& folder, std::uint64_t uid) const {
    return login_.base_url + "/" + encode_folder(folder) + ";UID=" + std::to_string(uid);
}

const HeaderFields* ImapAdapter::headers(NodeId node) const {
    const Node* message = message_node(node);
    if (message == nullptr) return nullptr;
    const MessageKey key{message->folder, message->uid};
    if (auto found = header_cache_.find(key); found != header_cache_.end()) return &found->second;
    if (std::optional<std::string> broken = read_headers_from(node)) {
        record_run_error("imap: " + *broken);
        return nullptr;
    }
    auto found = header_cache_.find(key);
    return found == header_cache_.end() ? nullptr : &found->second;
}

void ImapAdapter::keep_header(const MessageKey& key, const std::string& url, std::string_view bytes) const {
    const DecodedSource decoded = decode_message_lenient(options_, url, bytes);
    header_cache_.try_emplace(key, parse_message(without_carriage_returns(decoded.text)).headers);
}

template <typename Cache>
std::vector<std::uint64_t> ImapAdapter::unread_from(NodeId node, const Cache& cached, std::size_t most) const {
    // A query that asks one message mostly asks its neighbours' next.
    const Node& message = nodes_[node];
    std::vector<std::uint64_t> uids{message.uid};
    if (!nodes_[message.parent].children) return uids;
    const std::vector<NodeId>& siblings = *nodes_[message.parent].children;
    std::unordered_set<std::uint64_t> taken{message.uid};
    for (auto from = std::find(siblings.begin(), siblings.end(), node);
         from != siblings.end() && uids.size() < most; ++from) {
        const Node& sibling = nodes_[*from];
        if (cached.contains(MessageKey{sibling.folder, sibling.uid}) || !taken.insert(sibling.uid).second) continue;
        uids.push_back(sibling.uid);
    }
    return uids;
}

std::size_t ImapAdapter::headers_per_command() const {
    if (largest_header_ == 0) return kHeadersPerCommand;
    return std::clamp<std::size_t>(kCountBudget / (3 * largest_header_ + 8192), 1, kMostHeadersPerCommand);
}

std::size_t ImapAdapter::fields_per_command() const {
    const std::size_t largest = largest_fields_ == 0 ? kAssumedFields : largest_fields_;
    std::size_t count = 1;
    while (count < kMostFieldsPerCommand && (count + 1) * (count + 1) * (largest + kFieldsOverhead) <= kCountBudget)
        ++count;
    return count;
}

namespace {

// A property whose name can stand as it is in a HEADER.FIELDS list and is the lower-case name of
// a header field: a message's fields are kept under lower-case names, so no other reads one.
bool plain_field_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

// Whether the fields read alone, decoded as `decoded`, give the texts they give within their whole
// header. The whole header decodes by the target's label, else its byte-order mark, else the
// charset its first Content-Type declares (the fields read alone always include Content-Type),
// else as UTF-8, with U+FFFD where it is not. The fields alone lack a byte-order mark and the
// state an earlier line may leave a stateful charset in, so they count only where neither can
// matter: UTF-8 that declares nothing, or printable ASCII that their decoding keeps as it is.
bool reads_as_within_whole(const DecodedSource& decoded, std::string_view bytes, bool labelled) {
    if (decoded.replaced != 0) return false;
    if (decoded.chosen_by == EncodingChoice::Default && !labelled) return true;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x7f || (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n')) return false;
    }
    return decoded.text == bytes && decoded.encoding != "ISO-2022-JP";
}

}  // namespace

std::optional<StepCandidates> ImapAdapter::children_for_step(NodeId node, const StepRequest& request) const {
    if (request.reads && !request.name && !request.descendants && node < nodes_.size() &&
        nodes_[node].kind == Kind::Folder) {
        std::vector<NodeId> messages = children(node);
        if (request.leading && request.tests.empty() && *request.leading < messages.size())
            messages.resize(static_cast<std::size_t>(*request.leading));
        std::vector<std::string> names;
        for (const std::string& name : *request.reads)
            if (plain_field_name(name)) names.push_back(name);
        if (!names.empty()) read_fields(messages, names);
    }
    return Adapter::children_for_step(node, request);
}

void ImapAdapter::prefetch_properties(std::span<const NodeId> nodes, std::span<const std::string> properties) const {
    std::vector<std::string> names;
    for (const std::string& name : properties)
        if (plain_field_name(name) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    if (names.empty()) return;
    // A folder's messages at a time, in the order they come.
    std::map<std::string, std::vector<NodeId>> by_folder;
    for (const NodeId node : nodes)
        if (const Node* message = message_node(node)) by_folder[message->folder].push_back(node);
    for (const auto& [folder, messages] : by_folder) read_fields(messages, names);
}

void ImapAdapter::read_fields(std::span<const NodeId> nodes, const std::vector<std::string>& asked) const {
    // Content-Type too, so that the fields decode by the charset the message declares.
    std::vector<std::string> names = asked;
    if (std::find(names.begin(), names.end(), "content-type") == names.end()) names.emplace_back("content-type");
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const auto covers = [&names](const SomeFields& read) {
        return std::all_of(names.begin(), names.end(), [&read](const std::string& name) {
            return std::find(read.names.begin(), read.names.end(), name) != read.names.end();
        });
    };
    std::string folder;
    std::vector<std::uint64_t> uids;
    std::unordered_set<std::uint64_t> taken;
    for (const NodeId node : nodes) {
        const Node* message = message_node(node);
        if (message == nullptr || (!folder.empty() && message->folder != folder)) continue;
        folder = message->folder;
        const MessageKey key{message->folder, message->uid};
        if (header_cache_.contains(key)) continue;
        if (auto read = fields_cache_.find(key); read != fields_cache_.end() && covers(read->second)) continue;
        if (taken.insert(message->uid).second) uids.push_back(message->uid);
    }
    if (uids.empty() || run_failed()) return;
    std::sort(uids.begin(), uids.end());
    std::string section = "HEADER.FIELDS (";
    for (const std::string& name : names) {
        if (section.back() != '(') section += ' ';
        section += ascii_upper(name);
    }
    section += ')';
    std::expected<SectionReads, std::string> read = peek_sections(folder, uids, section);
    // A run that failed as a whole fails the query: a server that did not answer is not asked
    // again for the whole headers. A message that failed alone is left to the whole header's
    // read, which records what fails.
    if (!read) {
        record_run_error("imap: " + read.error());
        return;
    }
    std::vector<std::uint64_t> unlike;
    for (auto& [uid, bytes] : *read) {
        if (!bytes) continue;
        largest_fields_ = std::max(largest_fields_, std::min(bytes->size(), kHeaderPart));
        const std::string url = message_url(folder, uid) + ";SECTION=HEADER.FIELDS";
        const DecodedSource decoded = decode_message_lenient(options_, url, *bytes);
        if (!reads_as_within_whole(decoded, *bytes, options_.label.has_value())) {
            unlike.push_back(uid);
            continue;
        }
        SomeFields fields{names, parse_message(without_carriage_returns(decoded.text)).headers};
        fields_cache_.insert_or_assign(MessageKey{folder, uid}, std::move(fields));
    }
    if (unlike.empty()) return;
    std::expected<SectionReads, std::string> headers = peek_sections(folder, unlike, "HEADER");
    if (!headers) return;
    for (auto& [uid, bytes] : *headers) {
        if (!bytes) continue;
        largest_header_ = std::max(largest_header_, std::min(bytes->size(), kHeaderPart));
        keep_header(MessageKey{folder, uid}, message_url(folder, uid) + ";SECTION=HEADER", *bytes);
    }
}

std::optional<std::string> ImapAdapter::read_headers_from(NodeId node) const {
    const Node& message = nodes_[node];
    const std::vector<std::uint64_t> uids = unread_from(node, header_cache_, kHeaderBatch);
    std::optional<std::string> failed;
    // The first few alone when nothing tells the size of headers yet and many follow.
    const std::size_t first = largest_header_ == 0 && uids.size() > kSizedAbove ? kHeadersPerCommand : uids.size();
    for (std::size_t at = 0; at < uids.size();) {
        const std::size_t count = at == 0 ? first : uids.size() - at;
        std::expected<SectionReads, std::string> read =
            peek_sections(message.folder, std::span(uids).subspan(at, count), "HEADER");
        if (!read) {
            // A later run's failure leaves its messages unread; the asked one's own header, read in
            // the first run, still answers.
            if (at == 0) return std::move(read.error());
            break;
        }
        for (auto& [uid, bytes] : *read) {
            if (!bytes) {
                if (uid == message.uid) failed = std::move(bytes.error());
                continue;
            }
            largest_header_ = std::max(largest_header_, std::min(bytes->size(), kHeaderPart));
            keep_header(MessageKey{message.folder, uid}, message_url(message.folder, uid) + ";SECTION=HEADER",
                        *bytes);
        }
        at += count;
    }
    return failed;
}

const ImapAdapter::WholeMessage* ImapAdapter::whole(NodeId node) const {
    const Node* message = message_node(node);
    if (message == nullptr) return nullptr;
    const MessageKey key{message->folder, message->uid};
    if (auto found = message_cache_.find(key); found != message_cache_.end()) return &found->second;
    std::expected<SectionReads, std::string> read =
        peek_sections(message->folder, unread_from(node, message_cache_, kBodyBatch), "");
    if (!read) {
        record_run_error("imap: " + read.error());
        return nullptr;
    }
    for (auto& [uid, bytes] : *read) {
        if (!bytes) {
            if (uid == message->uid) record_run_error("imap: " + bytes.error());
            continue;
        }
        // The whole message, so that its body decodes by the charset its own header declares.
        const std::string url = message_url(message->folder, uid);
        DecodedSource decoded = decode_message_lenient(options_, url, *bytes);
        ParsedMessage parsed = parse_message(without_carriage_returns(decoded.text));
        const MessageKey read_key{message->folder, uid};
        header_cache_.try_emplace(read_key, std::move(parsed.headers));
        message_cache_.try_emplace(read_key, WholeMessage{std::move(parsed.body), std::move(decoded.encoding),
                                                          decoded.replaced});
    }
    auto found = message_cache_.find(key);
    return found == message_cache_.end() ? nullptr : &found->second;
}

std::optional<std::string> ImapAdapter::name(NodeId node) const {
    if (node == 0 || node >= nodes_.size()) return std::nullopt;
    const Node& n = nodes_[node];
    if (n.kind == Kind::Folder) return n.folder;
    return std::to_string(n.uid);
}

std::optional<NodeId> ImapAdapter::parent(NodeId node) const {
    if (node == 0 || node >= nodes_.size()) return std::nullopt;
    return nodes_[node].parent;
}

std::vector<std::string> ImapAdapter::traits(NodeId node) const {
    if (node == 0 || node >= nodes_.size()) return {};
    return {nodes_[node].kind == Kind::Folder ? "folder" : "message"};
}

std::optional<Value> ImapAdapter::property(NodeId node, std::string_view name) const {
    // Fields read alone answer for those fields until the whole header is read.
    if (const Node* message = message_node(node)) {
        const MessageKey key{message->folder, message->uid};
        if (auto read = fields_cache_.find(key); read != fields_cache_.end() && !header_cache_.contains(key) &&
                                                 std::find(read->second.names.begin(), read->second.names.end(),
                                                           name) != read->second.names.end()) {
            if (const std::string* value = first_field(read->second.fields, name)) return Value::make_text(*value);
            return std::nullopt;
        }
    }
    // Nothing read now can change the answer of a run that already failed.
    if (run_failed()) return std::nullopt;
    const HeaderFields* fields = headers(node);
    if (fields == nullptr) return std::nullopt;
    if (const std::string* value = first_field(*fields, name)) return Value::make_text(*value);
    return std::nullopt;
}

std::optional<Value> ImapAdapter::default_value(NodeId node) const {
    if (const WholeMessage* message = whole(node)) return Value::make_text(message->body);
    return std::nullopt;
}

std::optional<Value> ImapAdapter::metadata(NodeId node, std::string_view key) const {
    if (node >= nodes_.size()) return std::nullopt;
    if (nodes_[node].kind == Kind::Folder) {
        if (key != "n-messages") return std::nullopt;
        const std::size_t count = children(node).size();
        return Value::make_int(static_cast<std::int64_t>(count));
    }
    if (nodes_[node].kind != Kind::Message) return std::nullopt;
    if (key == "uid") return Value::make_int(static_cast<std::int64_t>(nodes_[node].uid));
    if (key == "encoding" || key == "replaced") {
        const WholeMessage* message = whole(node);
        if (message == nullptr) return std::nullopt;
        if (key == "encoding") return Value::make_text(message->encoding);
        return Value::make_int(static_cast<std::int64_t>(message->replaced));
    }
    if (key != "date" && key != "epoch") return std::nullopt;
    const HeaderFields* fields = headers(node);
    if (fields == nullptr) return std::nullopt;
    return date_metadata(*fields, key);
}

std::string ImapAdapter::locator(NodeId node) const {
    if (node == 0 || node >= nodes_.size()) return "/";
    const Node& n = nodes_[node];
    if (n.kind == Kind::Folder) return "/" + n.folder;
    return "/" + n.folder + "/" + std::to_string(n.uid);
}

}  // namespace tolvo::mail
