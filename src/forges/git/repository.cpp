#include "forges/git/repository.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/encoding/encoding.h"
#include "core/interrupt/interrupt.h"
#include "core/text/white_space.h"
#include "exec/run/frame.h"
#include "forges/git/fanout.h"

namespace tolvo::git {

namespace {

// A failed command is the run's failure; the caller keeps nothing of it, so
// the next run asks again.
template <class T>
std::optional<T> recorded(std::expected<T, GitError> result) {
    if (result) return std::move(*result);
    record_run_error(result.error().display());
    return std::nullopt;
}

bool recorded(const std::expected<void, GitError>& result) {
    if (result) return true;
    record_run_error(result.error().display());
    return false;
}

// A reader whose exchange was cut short (memory ran out) is out of step with its child: it goes,
// and the next request starts another.
struct ReaderExchange {
    std::unique_ptr<BatchReader>& reader;
    int exceptions = std::uncaught_exceptions();
    ~ReaderExchange() {
        if (std::uncaught_exceptions() > exceptions) reader.reset();
    }
};

// The commits a read adds, dropped again unless the read is kept.
struct TakeBackCommits {
    CommitTable& table;
    std::size_t held;
    bool kept = false;
    ~TakeBackCommits() {
        if (!kept) table.truncate(held);
    }
};

}  // namespace

CommitTable::Entry* CommitTable::find(std::string_view id) {
    index_pending();
    const auto found = index_.find(id);
    return found == index_.end() ? nullptr : found->second;
}

std::pair<CommitTable::Entry*, bool> CommitTable::try_emplace(std::string&& id, CommitRecord&& record) {
    if (Entry* found = find(id)) return {found, false};
    // Indexed at the next lookup, as every entry appended is: once made, nothing here can fail,
    // so the caller always learns of the entry it made.
    return {append_new(std::move(id), std::move(record)), true};
}

CommitTable::Entry* CommitTable::append_new(std::string&& id, CommitRecord&& record) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        // The block is had whole before the table holds it: a failure leaves no empty block.
        std::vector<Entry> block;
        block.reserve(std::min(kFirstBlock << std::min<std::size_t>(blocks_.size(), 16), kLargestBlock));
        blocks_.push_back(std::move(block));
    }
    Entry* made = &blocks_.back().emplace_back(Entry{std::move(id), std::move(record)});
    ++size_;
    return made;
}

void CommitTable::truncate(std::size_t size) {
    while (size_ > size) {
        std::vector<Entry>& block = blocks_.back();
        // An entry past those indexed may be in the index too, when an indexing was cut short.
        --size_;
        if (const auto found = index_.find(block.back().id); found != index_.end() && found->second == &block.back())
            index_.erase(found);
        block.pop_back();
        if (block.empty()) blocks_.pop_back();
    }
    indexed_ = std::min(indexed_, size_);
}

void CommitTable::index_pending() {
    if (indexed_ == size_) return;
    index_.reserve(size_);
    std::size_t at = 0;
    for (std::vector<Entry>& block : blocks_) {
        if (at + block.size() > indexed_)
            for (std::size_t i = indexed_ > at ? indexed_ - at : 0; i < block.size(); ++i)
                index_.emplace(block[i].id, &block[i]);
        at += block.size();
    }
    indexed_ = size_;
}

std::expected<void, GitError> Repository::probe() {
    // The objects' folder as git finds it: in the common folder of a worktree, or where the
    // environment moves it.
    std::expected<std::string, GitError> output = runner_.run({"rev-parse", "--git-dir", "--git-path", "objects"});
    if (!output) return std::unexpected(std::move(output.error()));
    std::string_view lines = *output;
    if (lines.ends_with('\n')) lines.remove_suffix(1);
    const std::size_t feed = lines.find('\n');
    const std::string_view objects = feed == std::string_view::npos ? std::string_view{} : lines.substr(feed + 1);
    if (!objects.empty() && objects.find('\n') == std::string_view::npos && objects.find('\0') == std::string_view::npos)
        objects_dir_ = objects.starts_with('/') ? std::string(objects) : runner_.dir + "/" + std::string(objects);
    return {};
}

bool Repository::refused_while_listing() {
    if (!listing_) return false;
    record_run_error("git: the history is being read for another query; ask again once it has been");
    return true;
}

const CommitRecord* Repository::commit_record(const std::string& id) {
    if (refused_while_listing()) return nullptr;
    if (CommitTable::Entry* found = commits_.find(id)) return &found->record;
    if (!is_object_id(id)) return nullptr;
    // Read as the history is: rev-list peels a tag to its commit and lists nothing for a tree or a
    // blob, where `show` prints their own bytes, or a tag's text, before any record, and, as a
    // repository may configure, the check of a commit's signature.
    std::optional<std::string> output = recorded(runner_.run(
        {"rev-list", "--no-walk", "--encoding=UTF-8", kCommitDateOption,
         "--format=" + commit_format(kAllCommitFields) + "%x1e", id}));
    if (!output) return nullptr;
    CommitStream read = parse_commit_stream(*output);
    if (read.size() != 1 || !read.front().second) return nullptr;
    // Found missing above, and no read since made it.
    return &commits_.try_emplace(std::string(id), std::move(*read.front().second)).first->record;
}

void Repository::read_ancestry(std::span<const std::string* const> ids) {
    if (ancestry_count_ == 0 || run_failed() || interrupt_requested() || refused_while_listing()) return;
    std::unordered_set<std::string_view> asked;
    std::string input;
    for (const std::string* id : ids)
        if (!commits_.contains(*id) && is_object_id(*id) && asked.insert(*id).second) input += *id + "\n";
    if (asked.empty()) return;
    // The walk goes on past where the last read ended, from every commit there, not only from the
    // one it asks now: its next steps there are read in the same run.
    for (const std::string& id : ancestry_edge_)
        if (!commits_.contains(id) && asked.insert(id).second) input += id + "\n";
    std::vector<std::pair<std::string, CommitRecord>> read;
    CommitStreamReader reader(
        [&read](std::string id, std::optional<CommitRecord> record) {
            if (record) read.emplace_back(std::move(id), std::move(*record));
        },
        kParentsField);
    // Not recorded when it fails (a missing object on the way): each commit is then read alone
    // when asked, and that read's failure, if any, is the one the run sees.
    if (!runner_.stream({"rev-list", "--stdin", "--encoding=UTF-8", "--max-count=" + std::to_string(ancestry_count_),
                         kCommitDateOption, "--format=" + commit_format(kParentsField) + "%x1e"},
                        [&reader](std::string_view piece) { reader.feed(piece); }, input)) {
        ancestry_count_ = 0;
        return;
    }
    reader.finish();
    ancestry_count_ = std::min<std::size_t>(4 * ancestry_count_, std::size_t{1} << 40);
    std::vector<const CommitRecord*> listed;
    listed.reserve(read.size());
    // Room first, so that every record added is one that complete_records knows lacks fields.
    partial_.reserve(partial_.size() + read.size());
    for (auto& [id, record] : read) {
        auto [at, made] = commits_.try_emplace(std::move(id), std::move(record));
        if (made) partial_.emplace_back(&at->id, &at->record);
        listed.push_back(&at->record);
    }
    ancestry_edge_.clear();
    for (const CommitRecord* record : listed)
        for (const std::string& parent : record->parents)
            if (!commits_.contains(parent)) ancestry_edge_.push_back(parent);
}

const std::vector<const std::string*>* Repository::read_commit_stream(CommitFields fields) {
    if (!read_history(std::nullopt, fields)) return nullptr;
    return &history_;
}

std::optional<std::size_t> Repository::read_commit_prefix(std::uint64_t most, CommitFields fields) {
    if (history_read_ || history_.size() >= most) return std::min<std::uint64_t>(most, history_.size());
    if (!read_history(most, fields)) return std::nullopt;
    return history_.size();
}

const std::vector<const std::string*>* Repository::stream_commits(CommitFields fields, const OnListed& on_listed) {
    if (!commits_.empty() || !read_history(std::nullopt, fields, &on_listed)) return nullptr;
    return &history_;
}

bool Repository::read_history(std::optional<std::uint64_t> most, CommitFields fields, const OnListed* on_listed) {
    if (refused_while_listing()) return false;
    struct Listing {
        bool& flag;
        ~Listing() { flag = false; }
    } const listing{listing_};
    listing_ = true;
    // Most walks of the history never read the message, which is most of what git writes for a
    // commit: it is read apart, when a query reads it.
    fields &= kListedCommitFields;
    // Kept as git writes them; a run that fails takes back what it added (the entries made last),
    // and a record read before is written over in place only once the run succeeded. git lists
    // each commit of a walk once, so into a table that holds none yet the records go without a
    // lookup each.
    const bool fresh = commits_.empty();
    // Whatever ends the read short of success (git failing, or memory running out while its
    // records are taken in or handed over), the commits it added are taken back.
    TakeBackCommits take_back{commits_, commits_.size()};
    std::vector<const std::string*> ids;
    std::vector<const CommitRecord*> records;
    std::vector<CommitTable::Entry*> added;  // the commits new to the table
    std::vector<std::pair<CommitRecord*, CommitRecord>> over;
    CommitStreamReader reader(
        [&](std::string&& id, std::optional<CommitRecord>&& record) {
            if (!record) {
                records.push_back(nullptr);
                ids.push_back(&*unheld_ids_.insert(std::move(id)).first);
                if (on_listed) (*on_listed)(*ids.back(), nullptr);
                return;
            }
            CommitTable::Entry* at = nullptr;
            if (fresh) {
                at = commits_.append_new(std::move(id), std::move(*record));
                added.push_back(at);
            } else {
                // The id is moved in only when the commit is new to the table.
                auto [found, made] = commits_.try_emplace(std::move(id), std::move(*record));
                at = found;
                if (made) added.push_back(at);
                else over.emplace_back(&at->record, std::move(*record));
            }
            records.push_back(&at->record);
            ids.push_back(&at->id);
            if (on_listed) (*on_listed)(at->id, &at->record);
        },
        fields);
    std::vector<std::string> args{"rev-list", "--encoding=UTF-8", "--all", kCommitDateOption,
                                  "--format=" + commit_format(fields) + "%x1e"};
    // Cut short, the walk writes the same commits first in the same order, and ends there.
    if (most) args.push_back("--max-count=" + std::to_string(*most));
    if (!recorded(runner_.stream(std::move(args), [&reader](std::string_view piece) { reader.feed(piece); })))
        return false;
    reader.finish();
    // Room first: past it the read is kept whole.
    if (fields != kListedCommitFields) partial_.reserve(partial_.size() + added.size());
    // A field read before and not asked now (the message among them) stays; a merge cut short
    // leaves a record holding more of what it held, each field as git wrote it.
    for (auto& [kept, record] : over) merge_commit_record(*kept, std::move(record));
    if (fields != kListedCommitFields)
        for (CommitTable::Entry* entry : added) partial_.emplace_back(&entry->id, &entry->record);
    take_back.kept = true;
    history_places_.clear();
    history_ = std::move(ids);
    history_records_ = std::move(records);
    // A walk cut short that ended before its count is the whole history.
    history_read_ = !most || history_.size() < *most;
    changed_window_ = message_window_ = WalkWindow{};
    return true;
}

void Repository::complete_records(CommitFields fields) {
    if (run_failed() || interrupt_requested()) return;
    // Every listed field that a held record lacks is asked of all of them at once: a second query
    // over the same repository, or a read its listing was not told of, costs one more run, never
    // one per commit.
    CommitFields asked = 0;
    bool needed = false;
    std::string input;
    for (const auto& [id, record] : partial_) {
        const CommitFields lacking = kListedCommitFields & ~record->read;
        if (lacking == 0 || !is_object_id(*id)) continue;
        needed = needed || (lacking & fields) != 0;
        asked |= lacking;
        input += *id;
        input += '\n';
    }
    if (!needed || !read_fields(input, asked)) return;
    std::erase_if(partial_, [](const auto& entry) {
        return (entry.second->read & kListedCommitFields) == kListedCommitFields;
    });
}

bool Repository::read_fields(const std::string& input, CommitFields fields) {
    if (refused_while_listing()) return false;
    CommitStreamReader reader(
        [this](std::string id, std::optional<CommitRecord> record) {
            if (!record) return;
            if (CommitTable::Entry* found = commits_.find(id)) merge_commit_record(found->record, std::move(*record));
        },
        fields);
    // Given ids and no walk, in the order given; --encoding as the history was read. Read as it
    // comes, as the history is: the messages of a long history are most of its bytes.
    if (!recorded(runner_.stream({"rev-list", "--no-walk=unsorted", "--stdin", "--encoding=UTF-8",
                                  kCommitDateOption, "--format=" + commit_format(fields) + "%x1e"},
                                 [&reader](std::string_view piece) { reader.feed(piece); }, input)))
        return false;
    reader.finish();
    return true;
}

std::optional<std::vector<RefLine>> Repository::list_refs(std::string_view space) {
    std::optional<std::string> output = recorded(runner_.run_text(
        {"for-each-ref", std::string(space), "--format=%(refname:short)%00%(objectname)%00%(*objectname)"}));
    if (!output) return std::nullopt;
    return parse_ref_lines(*output);
}

namespace {

// The largest object HEAD names whose content is read through to keep the contents reader for the
// next request: commits are far smaller, and past it another reader costs less than the reading.
constexpr std::uint64_t kHeadContentRead = std::uint64_t{1} << 20;

}  // namespace

std::optional<std::string> Repository::head_target() {
    // Asked of the contents reader, which a walk below HEAD asks for its trees next: no run of its
    // own. A reader that cannot answer, or finds no object, leaves it to rev-parse.
    if (!blob_reader_) blob_reader_ = BatchReader::start(runner_.dir, BatchReader::Mode::Contents);
    const ReaderExchange exchange{blob_reader_};
    if (blob_reader_) {
        const BatchReader::Header header = blob_reader_->request("HEAD");
        if (!header.failed && !header.size) return head_by_rev_parse();
        // The content is read through to keep the reader in step for the next request; a HEAD
        // written by hand may name a large blob or tree, whose content is left unread and this
        // reader let go (the next request starts another), for only the id is wanted.
        std::string content;
        if (header.failed || *header.size > kHeadContentRead || !blob_reader_->read_content(*header.size, content))
            blob_reader_.reset();
        if (!header.failed && is_object_id(header.oid)) return header.oid;
    }
    return head_by_rev_parse();
}

std::optional<std::string> Repository::head_by_rev_parse() {
    // No HEAD commit is the state of a new repository, not a failure; a repository git cannot
    // read (gone since it was opened) is.
    std::optional<GitRunner::Verified> output =
        recorded(runner_.run_verified({"rev-parse", "--verify", "--quiet", "HEAD"}));
    if (!output || !output->held) return std::nullopt;
    std::string id(trim_white_space(output->output));
    if (!is_object_id(id)) return std::nullopt;
    return id;
}

std::optional<std::string> Repository::resolve_commit_name(std::string_view name) {
    // After --end-of-options a name beginning with "-" is a revision, and
    // only an id git printed goes on to another command.
    std::expected<std::string, GitError> output =
        runner_.run_text({"rev-parse", "--verify", "--quiet", "--end-of-options", std::string(name) + "^{commit}"});
    if (!output) return std::nullopt;
    std::string id(trim_white_space(*output));
    if (!is_object_id(id)) return std::nullopt;
    return id;
}

std::optional<std::string> Repository::list_tree(const std::string& tree, bool whole) {
    if (!is_object_id(tree)) return std::string();
    return recorded(runner_.run_text(whole ? std::vector<std::string>{"ls-tree", "--full-tree", "-z", "-r", "-t", tree}
                                           : std::vector<std::string>{"ls-tree", "--full-tree", "-z", tree}));
}

namespace {

// Hands on the records of an `ls-tree -z` output that comes in pieces cut anywhere, in pieces that
// each end with a whole record. Bytes that are not UTF-8 read as U+FFFD piece by piece, as in the
// whole text: each piece ends at a NUL, which ends any odd sequence before it.
class RecordPieces {
public:
    explicit RecordPieces(const std::function<void(std::string_view records)>& on_records)
        : on_records_(on_records) {}

    void feed(std::string_view piece) {
        const std::size_t last = piece.rfind('\0');
        if (last == std::string_view::npos) {
            rest_.append(piece);
            return;
        }
        if (rest_.empty()) {
            hand(piece.substr(0, last + 1));
        } else {
            rest_.append(piece.substr(0, last + 1));
            hand(rest_);
        }
        rest_.assign(piece.substr(last + 1));
    }
    // A last record without its NUL.
    void finish() {
        if (!rest_.empty()) hand(rest_);
        rest_.clear();
    }

private:
    void hand(std::string_view records) {
        on_records_(as_text(records, decoded_));
    }

    const std::function<void(std::string_view records)>& on_records_;
    std::string rest_;
    std::string decoded_;
};

}  // namespace

namespace {

// A git run that exited with a failure is one git cannot list so; any other failure ends the
// reading of the tree, recorded.
Repository::Listing listing_failure(const GitError& error) {
    if (error.kind == GitError::Kind::Failed && error.message != kInterruptedText) return Repository::Listing::Refused;
    record_run_error(error.display());
    return Repository::Listing::Failed;
}

}  // namespace

Repository::Listing Repository::stream_commit_tree(const std::string& id,
                                                   const std::function<void(std::string_view records)>& on_records) {
    if (!is_object_id(id)) return Listing::Refused;
    RecordPieces pieces(on_records);
    // Kept whole, as a listing read at once is: the same cap.
    if (std::expected<void, GitError> streamed =
            runner_.stream({"ls-tree", "--full-tree", "-z", "-r", "-t", id + "^{commit}"},
                           [&pieces](std::string_view piece) { pieces.feed(piece); }, {}, kOutputCap);
        !streamed)
        return listing_failure(streamed.error());
    pieces.finish();
    return Listing::Listed;
}

std::optional<std::string> Repository::list_commit_top(const std::string& id) {
    if (!is_object_id(id)) return std::nullopt;
    if (id == counted_commit_) {
        counted_commit_.clear();
        return std::move(counted_top_);
    }
    std::expected<std::string, GitError> output = runner_.run({"ls-tree", "--full-tree", "-z", id + "^{commit}"});
    if (!output) return std::nullopt;
    return std::move(*output);
}

Repository::Listing Repository::fan_out_commit_tree(
    const std::string& id, const std::vector<std::vector<std::string>>& folders,
    const std::function<void(std::size_t group, std::string_view records)>& on_records,
    const std::function<void(std::size_t group)>& on_end) {
    if (!is_object_id(id) || run_failed()) return Listing::Refused;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::function<void(std::string_view)>> sinks;
    std::vector<RecordPieces> pieces;
    runs.reserve(folders.size());
    sinks.reserve(folders.size());
    pieces.reserve(folders.size());
    for (std::size_t group = 0; group < folders.size(); ++group) {
        // Names as they are, never patterns, from the top of the tree whatever folder -C names.
        std::vector<std::string> args{"--literal-pathspecs", "ls-tree", "--full-tree", "-z", "-r", "-t",
                                      id + "^{commit}", "--"};
        args.insert(args.end(), folders[group].begin(), folders[group].end());
        runs.push_back(std::move(args));
        sinks.emplace_back([&on_records, group](std::string_view records) { on_records(group, records); });
    }
    for (std::size_t group = 0; group < folders.size(); ++group) pieces.emplace_back(sinks[group]);
    const std::expected<bool, GitError> ran = run_git_together(
        runner_.dir, runs, [&pieces](std::size_t run, std::string_view piece) { pieces[run].feed(piece); },
        [&](std::size_t run) {
            pieces[run].finish();
            on_end(run);
        },
        kOutputCap);
    // A run of several that could not be started (past a limit on processes, or on the length of
    // a command line) leaves the tree to one run.
    if (!ran) return ran.error().kind == GitError::Kind::Spawn ? Listing::Refused : listing_failure(ran.error());
    return *ran ? Listing::Listed : Listing::Refused;
}

void Repository::prefetch_changed(std::span<const std::string* const> ids) {
    // A run that was stopped or failed asks nothing more: its walk goes on to its end without
    // starting git (or making its input) once per commit. What it did not read is asked again
    // by the next run.
    if (run_failed() || interrupt_requested()) return;
    std::string input;
    std::unordered_set<std::string_view> asked;
    for (const std::string* id : ids)
        if (is_object_id(*id) && !changed_.contains(*id) && asked.insert(*id).second) input += *id + "\n";
    if (asked.empty()) return;
    // A merge is compared with its first parent; without that diff-tree
    // prints nothing for it.
    std::optional<std::string> output = recorded(runner_.run_text(
        {"diff-tree", "--stdin", "--always", "--root", "--raw", "-z", "-r", "--diff-merges=first-parent"}, input));
    if (!output) return;
    for (auto& [id, paths] : parse_changed_stream(*output))
        if (asked.contains(id)) changed_.try_emplace(id, std::move(paths));
    for (const std::string_view id : asked) changed_.try_emplace(std::string(id));
}

std::span<const std::string* const> Repository::walk_window(WalkWindow& window, const std::string& id) {
    // A lone commit is read alone; a walk doubles from there.
    constexpr std::size_t kFirst = 1;
    constexpr std::size_t kMost = 4096;
    if (history_.empty()) return {};
    if (history_places_.empty()) {
        std::unordered_map<std::string_view, std::size_t> places;
        for (std::size_t i = 0; i < history_.size(); ++i) places.emplace(*history_[i], i);
        history_places_ = std::move(places);
    }
    const auto found = history_places_.find(id);
    if (found == history_places_.end()) return {};
    const std::size_t at = found->second;
    // A walk that asks for the commit just after (or just before) the last
    // span read gets twice as many; any other miss starts small again, but
    // in the commits a leading pick read, which it read to be walked.
    const bool onward = window.size > 0 && at == window.end;
    const bool backward = window.size > 0 && at + 1 == window.begin;
    window.size = onward || backward ? std::min(2 * window.size, kMost) : history_read_ ? kFirst : kMost;
    if (backward) {
        window.begin = at + 1 >= window.size ? at + 1 - window.size : 0;
        window.end = at + 1;
    } else {
        window.begin = at;
        window.end = std::min(at + window.size, history_.size());
    }
    return std::span<const std::string* const>(history_).subspan(window.begin, window.end - window.begin);
}

const std::vector<std::string>& Repository::changed_paths(const std::string& id) {
    static const std::vector<std::string> none;
    if (!changed_.contains(id) && !run_failed()) {
        const std::string* const alone = &id;
        const std::span<const std::string* const> window = walk_window(changed_window_, id);
        prefetch_changed(window.empty() ? std::span<const std::string* const>(&alone, 1) : window);
    }
    const auto found = changed_.find(id);
    return found == changed_.end() ? none : found->second;
}

const std::string* Repository::commit_message(const std::string& id) {
    const CommitRecord* record = commit_record(id);
    if (record == nullptr) return nullptr;
    if ((record->read & kMessageField) == 0) {
        const std::string* const alone = &id;
        const std::span<const std::string* const> window = walk_window(message_window_, id);
        prefetch_messages(window.empty() ? std::span<const std::string* const>(&alone, 1) : window);
    }
    return (record->read & kMessageField) != 0 ? &record->message : nullptr;
}

void Repository::prefetch_messages(std::span<const std::string* const> ids) {
    if (run_failed() || interrupt_requested()) return;
    std::string input;
    for (const std::string* listed : ids) {
        const std::string& id = *listed;
        const CommitTable::Entry* found = commits_.find(id);
        if (found != nullptr && (found->record.read & kMessageField) == 0 && is_object_id(id))
            input += id + "\n";
    }
    if (!input.empty()) read_fields(input, kMessageField);
}

std::vector<std::string> Repository::tags_of(const std::string& id) {
    if (!tag_index_) {
        std::optional<std::vector<RefLine>> tags = list_refs("refs/tags");
        if (!tags) return {};
        std::unordered_map<std::string, std::vector<std::string>> index;
        for (RefLine& tag : *tags) index[tag.target].push_back(std::move(tag.name));
        tag_index_ = std::move(index);
    }
    const auto found = tag_index_->find(id);
    return found == tag_index_->end() ? std::vector<std::string>{} : found->second;
}

std::vector<std::string> Repository::children_of(const std::string& id) {
    // Records of single commits read before a failed history read are no whole history: an index
    // of them would answer "no children" for good. The failure was recorded; nothing is kept.
    if (!children_index_ && !history_read_) return {};
    if (!children_index_) {
        // The same when a listing left out the parents and they could not be read.
        complete_records(kParentsField);
        if (std::any_of(partial_.begin(), partial_.end(),
                        [](const auto& entry) { return (entry.second->read & kParentsField) == 0; }))
            return {};
        std::unordered_map<std::string, std::vector<std::string>> index;
        commits_.for_each([&index](const CommitTable::Entry& entry) {
            for (const std::string& parent : entry.record.parents) index[parent].push_back(entry.id);
        });
        for (auto& [parent, children] : index) std::sort(children.begin(), children.end());
        children_index_ = std::move(index);
    }
    const auto found = children_index_->find(id);
    return found == children_index_->end() ? std::vector<std::string>{} : found->second;
}

namespace {

// The objects a pack index lists, from the last slot of its fan-out table; nothing for a file
// of another form.
std::optional<std::uint64_t> pack_index_objects(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    unsigned char head[8 + 256 * 4];
    ssize_t got = 0;
    while ((got = ::pread(fd.get(), head, sizeof head, 0)) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof head)) return std::nullopt;
    // A second version begins with its magic and version; the first with its table.
    const bool second = head[0] == 0xff && head[1] == 't' && head[2] == 'O' && head[3] == 'c';
    if (second && !(head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] == 2)) return std::nullopt;
    const unsigned char* last = head + (second ? 8 : 0) + 255 * 4;
    return (std::uint64_t{last[0]} << 24) | (std::uint64_t{last[1]} << 16) | (std::uint64_t{last[2]} << 8) | last[3];
}

// The objects of a folder of objects as `count-objects` counts them: each pack that has its
// index and its pack, and each loose object; nothing when the packs' folder cannot be read.
std::optional<std::uint64_t> count_objects_in(const std::string& objects) {
    std::uint64_t count = 0;
    DIR* packs = ::opendir((objects + "/pack").c_str());
    if (packs == nullptr) return std::nullopt;
    std::vector<std::string> indexes;
    std::unordered_set<std::string> pack_files;
    while (const dirent* entry = ::readdir(packs)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with("pack-")) continue;
        if (name.ends_with(".idx")) indexes.emplace_back(name.substr(0, name.size() - 4));
        else if (name.ends_with(".pack")) pack_files.emplace(name.substr(0, name.size() - 5));
    }
    ::closedir(packs);
    for (const std::string& index : indexes) {
        if (!pack_files.contains(index)) continue;
        const std::optional<std::uint64_t> n = pack_index_objects(objects + "/pack/" + index + ".idx");
        if (!n) return std::nullopt;
        count += *n;
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string folder = objects + "/00";
    for (int k = 0; k < 256; ++k) {
        folder[folder.size() - 2] = kHex[k >> 4];
        folder[folder.size() - 1] = kHex[k & 15];
        DIR* loose = ::opendir(folder.c_str());
        if (loose == nullptr) continue;
        // A loose object's name is the rest of its id past the folder's two characters.
        std::string id(folder.end() - 2, folder.end());
        while (const dirent* entry = ::readdir(loose)) {
            id.resize(2);
            id += entry->d_name;
            if (is_object_id(id)) ++count;
        }
        ::closedir(loose);
    }
    return count;
}

}  // namespace

std::uint64_t Repository::object_count() {
    if (object_count_) return *object_count_;
    // No git run where its files can be read: a run takes longer than reading them.
    if (!objects_dir_.empty())
        if (const std::optional<std::uint64_t> counted = count_objects_in(objects_dir_)) {
            object_count_ = *counted;
            return *object_count_;
        }
    // Not a failure of the run: the count only chooses how a tree is read.
    std::expected<std::string, GitError> output = runner_.run_text({"count-objects", "-v"});
    std::uint64_t count = 0;
    bool known = false;
    for (std::string_view rest = output ? std::string_view(*output) : std::string_view{}; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        for (const std::string_view key : {"count: ", "in-pack: "})
            if (line.starts_with(key))
                if (const std::optional<std::uint64_t> n = parse_unsigned(trim_white_space(line.substr(key.size())))) {
                    count += *n;
                    known = true;
                }
    }
    object_count_ = known ? count : UINT64_MAX;
    return *object_count_;
}

namespace {

// How `ls-tree` begins the record of an entry of a tree object of this mode; nothing for a mode it
// writes otherwise than as stored.
std::string_view listed_mode_and_type(std::string_view mode) {
    if (mode == "40000") return "040000 tree ";
    if (mode == "100644") return "100644 blob ";
    if (mode == "100755") return "100755 blob ";
    if (mode == "120000") return "120000 blob ";
    if (mode == "160000") return "160000 commit ";
    return {};
}

// An entry of a tree object: the mode, a space, the name, a NUL and the id's bytes.
struct RawEntry {
    std::string_view mode;
    std::string_view name;
    std::string_view id;
};

// Hands each entry of a tree object's content to `visit`; false at the first that is not whole.
template <class Visit>
bool for_each_raw_entry(std::string_view content, std::size_t id_bytes, Visit&& visit) {
    while (!content.empty()) {
        const std::size_t space = content.find(' ');
        const std::size_t nul = content.find('\0');
        if (space == std::string_view::npos || nul == std::string_view::npos || space > nul ||
            content.size() - nul - 1 < id_bytes)
            return false;
        visit(RawEntry{content.substr(0, space), content.substr(space + 1, nul - space - 1),
                       content.substr(nul + 1, id_bytes)});
        content.remove_prefix(nul + 1 + id_bytes);
    }
    return true;
}

void append_hex(std::string_view bytes, std::string& out) {
    constexpr char kHex[] = "0123456789abcdef";
    for (const char byte : bytes) {
        out += kHex[static_cast<unsigned char>(byte) >> 4];
        out += kHex[static_cast<unsigned char>(byte) & 15];
    }
}

std::string hex_of(std::string_view bytes) {
    std::string hex;
    hex.reserve(2 * bytes.size());
    append_hex(bytes, hex);
    return hex;
}

// What `ls-tree -z -r -t` writes below a tree: its entries and their bytes, paths from that tree.
struct Extent {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    bool measured = false;
    bool open = false;  // being measured: a folder that holds its own tree is no tree git lists
};

// The extent of `tree` among `trees` (tree objects by their ids, the top's under the empty id),
// each tree measured once however often it is held; false when a folder's tree is not among them,
// one holds itself, or the listing passes `cap` bytes.
bool measure(const std::unordered_map<std::string, std::string>& trees, const std::string& tree, std::size_t id_bytes,
             std::uint64_t cap, std::unordered_map<std::string, Extent>& extents) {
    Extent& extent = extents[tree];
    if (extent.measured) return true;
    if (extent.open) return false;
    extent.open = true;
    const auto found = trees.find(tree);
    if (found == trees.end()) return false;
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    bool whole = true;
    for_each_raw_entry(found->second, id_bytes, [&](const RawEntry& entry) {
        if (!whole) return;
        ++entries;
        bytes += listed_mode_and_type(entry.mode).size() + 2 * id_bytes + entry.name.size() + 2;
        if (entry.mode == "40000") {
            const std::string below = hex_of(entry.id);
            if (!measure(trees, below, id_bytes, cap, extents)) {
                whole = false;
                return;
            }
            const Extent& held = extents[below];
            entries += held.entries;
            bytes += held.bytes + held.entries * (entry.name.size() + 1);
        }
        if (bytes > cap) whole = false;
    });
    Extent& done = extents[tree];
    done = Extent{entries, bytes, whole, false};
    return whole;
}

}  // namespace

bool Repository::tree_worth_runs(const std::string& id, std::size_t fewest_entries, std::size_t most_folders) {
    counted_commit_.clear();
    whole_commit_.clear();
    whole_trees_.clear();
    if (!is_object_id(id)) return false;
    if (!blob_reader_) blob_reader_ = BatchReader::start(runner_.dir, BatchReader::Mode::Contents);
    const ReaderExchange exchange{blob_reader_};
    // The top tree is asked before git counts the objects, the first time, so that the reader,
    // started meanwhile, has it ready by then.
    // Through the commit, as every listing goes: a tag naming a tree or a blob has no entries on
    // any road, and the count must not give it some.
    std::vector<std::string> depth{id + "^{commit}^{tree}"};
    const bool sent = blob_reader_ && blob_reader_->send(depth.front() + "\n");
    // Whatever the count of the tree, a repository of few objects holds no tree worth the runs; a
    // small tree is counted all the same, since a tree read whole needs no listing of its own.
    const bool many_objects = object_count() >= fewest_entries;
    if (!sent) {
        blob_reader_.reset();
        return many_objects;
    }
    const std::size_t id_bytes = id.size() / 2;
    // The trees of one depth are asked at once: an exchange per depth, not per folder. A tree
    // held in several folders (one project's folders alike, a blob under many paths) is asked
    // once. The trees asked are at most `most_folders`, whose names git reads whole before its
    // answers could fill the pipe; past them the tree is taken as large.
    std::vector<std::string> below;
    std::unordered_set<std::string> asked;
    std::string content;
    // The top's entries as `ls-tree -z` writes them, where each mode is one it writes as stored.
    std::string top;
    bool top_as_listed = true;
    // Every tree object read, by its id (the top's under the empty id).
    std::unordered_map<std::string, std::string> trees;
    bool whole_as_listed = true;
    for (bool first = true; !depth.empty(); first = false) {
        if (!first) {
            std::string lines;
            for (const std::string& tree : depth) lines += tree + "\n";
            if (!blob_reader_->send(lines)) {
                blob_reader_.reset();
                return many_objects;
            }
        }
        bool counted = true;
        for (std::size_t k = 0; k < depth.size(); ++k) {
            const BatchReader::Header header = blob_reader_->answer();
            if (header.failed || (header.size && !blob_reader_->read_content(*header.size, content))) {
                // Whatever the reader was left with, the next request starts another.
                blob_reader_.reset();
                return many_objects;
            }
            // Every answer is read, counted or not, so that the reader is left ready.
            if (!header.size) counted = false;
            if (!counted) continue;
            const bool parsed = for_each_raw_entry(content, id_bytes, [&](const RawEntry& entry) {
                const std::string_view start = listed_mode_and_type(entry.mode);
                if (start.empty()) whole_as_listed = false;
                if (first) {
                    if (start.empty()) top_as_listed = false;
                    (((top += start) += hex_of(entry.id)) += '\t').append(entry.name) += '\0';
                }
                if (entry.mode == "40000")
                    if (std::string hex = hex_of(entry.id); asked.insert(hex).second) below.push_back(std::move(hex));
            });
            if (!parsed) {
                counted = false;
                if (first) top_as_listed = false;
            }
            if (asked.size() > most_folders) counted = false;
            if (counted) trees.try_emplace(first ? std::string() : depth[k], std::move(content));
        }
        if (first && top_as_listed && !top.empty()) {
            counted_commit_ = id;
            counted_top_ = std::move(top);
        }
        if (!counted) return many_objects;
        depth.swap(below);
        below.clear();
    }
    // Every tree object of the tree was read: however many entries it lists, it is written from
    // them, which costs less than any run that lists it.
    std::unordered_map<std::string, Extent> extents;
    if (!whole_as_listed || !measure(trees, std::string(), id_bytes, kOutputCap, extents)) return false;
    for (auto& [tree, raw] : trees) {
        std::string& text = whole_trees_[tree];
        for_each_raw_entry(raw, id_bytes, [&text](const RawEntry& entry) {
            text += listed_mode_and_type(entry.mode);
            append_hex(entry.id, text);
            ((text += '\t') += entry.name) += '\0';
        });
        raw.clear();
        raw.shrink_to_fit();
    }
    whole_commit_ = id;
    return false;
}

std::optional<std::unordered_map<std::string, std::string>> Repository::take_counted_trees(const std::string& id) {
    if (id.empty() || id != whole_commit_) return std::nullopt;
    whole_commit_.clear();
    return std::move(whole_trees_);
}

std::optional<std::uint64_t> Repository::object_size(const std::string& oid) {
    if (!is_object_id(oid)) return std::nullopt;
    if (!size_reader_) size_reader_ = BatchReader::start(runner_.dir, BatchReader::Mode::Sizes);
    const ReaderExchange exchange{size_reader_};
    if (size_reader_) {
        const BatchReader::Header header = size_reader_->request(oid);
        if (!header.failed) return header.size;
    }
    size_reader_.reset();
    std::optional<std::string> output = recorded(runner_.run_text({"cat-file", "-s", oid}));
    if (!output) return std::nullopt;
    return parse_unsigned(trim_white_space(*output));
}

BlobRead Repository::blob_bytes(const std::string& oid, std::uint64_t cap) {
    if (!is_object_id(oid)) return {};
    if (!blob_reader_) blob_reader_ = BatchReader::start(runner_.dir, BatchReader::Mode::Contents);
    const ReaderExchange exchange{blob_reader_};
    if (blob_reader_) {
        const BatchReader::Header header = blob_reader_->request(oid);
        if (!header.failed && !header.size) return {};
        if (!header.failed && *header.size > cap) {
            // The content is left unread: this reader goes, and the next request starts another.
            blob_reader_.reset();
            return BlobRead{std::nullopt, true};
        }
        std::string bytes;
        if (!header.failed && blob_reader_->read_content(*header.size, bytes)) return BlobRead{std::move(bytes), false};
    }
    blob_reader_.reset();
    std::expected<std::string, GitError> output = runner_.run({"cat-file", "blob", oid}, {}, cap);
    if (!output && output.error().kind == GitError::Kind::TooLarge) return BlobRead{std::nullopt, true};
    std::optional<std::string> bytes = recorded(std::move(output));
    return BlobRead{std::move(bytes), false};
}

}  // namespace tolvo::git
