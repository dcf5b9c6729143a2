#include "forges/git/records.h"

#include <array>
#include <limits>
#include <span>

#include "core/encoding/encoding.h"
#include "core/text/white_space.h"

namespace tolvo::git {

namespace {

// The runs of text between runs of white space.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = std::string_view::npos;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = white_space_prefix(text.substr(at));
        if (blank == 0) {
            if (start == std::string_view::npos) start = at;
            ++at;
            continue;
        }
        if (start != std::string_view::npos) out.push_back(text.substr(start, at - start));
        start = std::string_view::npos;
        at += blank;
    }
    if (start != std::string_view::npos) out.push_back(text.substr(start));
    return out;
}

// The pieces between `separator`s; the piece after a final separator is kept (empty).
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A signed decimal number; an empty text, another character or an overflow give 0.
std::int64_t signed_or_zero(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    // Gathered as a negative number, whose range holds the minimum too.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const int digit = c - '0';
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return 0;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<std::int64_t>::min()) return 0;
        return -value;
    }
    return value;
}

std::optional<int> two_digits(std::string_view text) {
    if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return std::nullopt;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// The zone of an author date that ends in it, raw ("1714545000 +0200") or ISO
// ("2024-05-01 12:00:00 +0200"), in minutes.
std::optional<std::int16_t> zone_offset(std::string_view date) {
    // Its last word: as git writes it, the five bytes after the last space, found without a list of
    // the words, which a listing would make once for every commit.
    std::string_view zone;
    const std::string_view tail = date.size() >= 5 ? date.substr(date.size() - 5) : std::string_view();
    if (!tail.empty() && (date.size() == 5 || date[date.size() - 6] == ' ') && (tail[0] == '+' || tail[0] == '-') &&
        two_digits(tail.substr(1, 2)) && two_digits(tail.substr(3, 2))) {
        zone = tail;
    } else {
        const std::vector<std::string_view> parts = words(date);
        if (parts.empty()) return std::nullopt;
        zone = parts.back();
    }
    if (zone.size() < 5 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
    const std::optional<int> hours = two_digits(zone.substr(1, 2));
    const std::optional<int> minutes = two_digits(zone.substr(3, 2));
    if (!hours || !minutes) return std::nullopt;
    const int offset = *hours * 60 + *minutes;
    return static_cast<std::int16_t>(zone[0] == '-' ? -offset : offset);
}

// The placeholders of a record in their order, each with the field it reads; the date has two, the
// second (the date under --date=raw, which every command reading these records gives) for its zone:
// git writes it for a fraction of what formatting an ISO date costs it per commit.
struct FieldSlot {
    std::string_view placeholder;
    CommitFields field;
    bool text;  // a text a commit's author or message writes, which may hold any character but NUL
};
constexpr FieldSlot kSlots[] = {
    {"%an", kAuthorField, true},   {"%ae", kEmailField, true},   {"%at", kDateField, false},
    {"%cn", kCommitterField, true}, {"%s", kSubjectField, true},  {"%B", kMessageField, true},
    {"%T", kTreeField, false},      {"%P", kParentsField, false}, {"%ad", kDateField, false},
};
constexpr std::size_t kZoneSlot = 8;

// How many placeholders a record of `fields` has, and whether the last of them is a text.
std::pair<std::size_t, bool> slots_of(CommitFields fields) {
    std::size_t count = 0;
    bool text_last = false;
    for (const FieldSlot& slot : kSlots)
        if ((fields & slot.field) != 0) {
            ++count;
            text_last = slot.text;
        }
    return {count, text_last};
}

// The NULs of one record of `fields` as commit_format writes it.
int separators_of(CommitFields fields) {
    const auto [count, text_last] = slots_of(fields);
    return count == 0 ? 0 : static_cast<int>(count - 1 + (text_last ? 1 : 0));
}

}  // namespace

bool is_object_id(std::string_view text) {
    if (text.size() != 40 && text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<CommitRecord> parse_commit_record(std::string_view text) {
    return parse_commit_record(text, kAllCommitFields);
}

std::optional<CommitRecord> parse_commit_record(std::string_view text, CommitFields fields) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // The pieces between NULs, as many as a record has places and one more, kept in place: a
    // listing parses a record for every commit.
    std::array<std::string_view, std::size(kSlots) + 1> piece_at;
    std::size_t count = 0;
    for (std::size_t start = 0; count < piece_at.size();) {
        const std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) {
            piece_at[count++] = text.substr(start);
            break;
        }
        piece_at[count++] = text.substr(start, end - start);
        start = end + 1;
    }
    const std::span<const std::string_view> pieces(piece_at.data(), count);
    // The date that gives the zone may be missing.
    const std::size_t slots = slots_of(fields).first;
    // Made in the one it returns: a listing makes a record for every commit.
    std::optional<CommitRecord> made;
    if (pieces.size() + ((fields & kDateField) != 0 ? 1 : 0) < slots) return made;
    CommitRecord& record = made.emplace();
    record.read = fields;
    std::size_t at = 0;
    for (std::size_t slot = 0; slot < std::size(kSlots); ++slot) {
        if ((fields & kSlots[slot].field) == 0) continue;
        if (at >= pieces.size()) break;
        const std::string_view piece = pieces[at++];
        switch (slot) {
            case 0: record.author = piece; break;
            case 1: record.author_email = piece; break;
            case 2: record.author_time = signed_or_zero(piece); break;
            case 3: record.committer = piece; break;
            case 4: record.subject = piece; break;
            case 5: record.message = trim_trailing_white_space(piece); break;
            case 6: record.tree = piece; break;
            case 7:
                for (const std::string_view parent : words(piece)) record.parents.emplace_back(parent);
                break;
            case kZoneSlot: record.author_offset = zone_offset(piece); break;
            default: break;
        }
    }
    return made;
}

std::string commit_format(CommitFields fields) {
    std::string out;
    for (const FieldSlot& slot : kSlots) {
        if ((fields & slot.field) == 0) continue;
        if (!out.empty()) out += "%x00";
        out += slot.placeholder;
    }
    if (slots_of(fields).second) out += "%x00";
    return out;
}

void merge_commit_record(CommitRecord& kept, CommitRecord&& fresh) {
    const CommitFields fields = fresh.read;
    if ((fields & kAuthorField) != 0) kept.author = std::move(fresh.author);
    if ((fields & kEmailField) != 0) kept.author_email = std::move(fresh.author_email);
    if ((fields & kDateField) != 0) {
        kept.author_time = fresh.author_time;
        kept.author_offset = fresh.author_offset;
    }
    if ((fields & kCommitterField) != 0) kept.committer = std::move(fresh.committer);
    if ((fields & kSubjectField) != 0) kept.subject = std::move(fresh.subject);
    if ((fields & kMessageField) != 0) kept.message = std::move(fresh.message);
    if ((fields & kTreeField) != 0) kept.tree = std::move(fresh.tree);
    if ((fields & kParentsField) != 0) kept.parents = std::move(fresh.parents);
    kept.read |= fields;
}

CommitStreamReader::CommitStreamReader(OnCommit on_commit, CommitFields fields)
    : on_commit_(std::move(on_commit)), fields_(fields), separators_(separators_of(fields)) {}

void CommitStreamReader::feed(std::string_view piece) {
    pending_.append(piece);
    // A record is whole only once its closing U+001E came.
    if (piece.find('\x1e') != std::string_view::npos) read_records(false);
}

void CommitStreamReader::finish() {
    read_records(true);
    pending_.clear();
}

void CommitStreamReader::read_records(bool at_end) {
    constexpr std::string_view kHeader = "commit ";
    const std::string_view output = pending_;
    std::size_t at = 0;
    // Before the end, a step that would run into the end of what came so far
    // waits for more (`at` stays at the record's start).
    while (at < output.size()) {
        const std::size_t start = output.size() - trim_leading_white_space(output.substr(at)).size();
        if (start >= output.size() || (!at_end && output.size() - start < kHeader.size())) {
            at = start;
            break;
        }
        if (output.substr(start, kHeader.size()) != kHeader) {
            // Not a commit: skipped up to the next record's end.
            const std::size_t end = output.find('\x1e', start);
            if (end == std::string_view::npos) {
                at = at_end ? output.size() : start;
                break;
            }
            at = end + 1;
            continue;
        }
        const std::size_t line_end = output.find('\n', start);
        if (line_end == std::string_view::npos) {
            at = at_end ? output.size() : start;
            break;
        }
        // The record's last NUL comes before its last field, which holds no U+001E.
        std::size_t cursor = line_end + 1;
        for (int separators = 0; separators < separators_ && cursor != std::string_view::npos; ++separators) {
            cursor = output.find('\0', cursor);
            if (cursor != std::string_view::npos) ++cursor;
        }
        const std::size_t end = cursor == std::string_view::npos ? std::string_view::npos : output.find('\x1e', cursor);
        if (end == std::string_view::npos && !at_end) {
            at = start;
            break;
        }
        const std::size_t stop = end == std::string_view::npos ? output.size() : end;
        // Decoded from the header on: an ASCII byte ends any odd sequence before it, so the
        // record reads as it would within the whole output.
        std::string decoded;
        std::string_view text = output.substr(start, stop - start);
        if (!is_utf8(text)) {
            decoded = decode_with_encoding(text, utf8_encoding(), EncodingChoice::Default).text;
            text = decoded;
        }
        const std::size_t text_line_end = text.find('\n');
        on_commit_(std::string(trim_white_space(text.substr(kHeader.size(), text_line_end - kHeader.size()))),
                   parse_commit_record(text.substr(text_line_end + 1), fields_));
        at = stop == output.size() ? stop : stop + 1;
    }
    pending_.erase(0, at);
}

CommitStream parse_commit_stream(std::string_view output, CommitFields fields) {
    CommitStream stream;
    CommitStreamReader reader(
        [&stream](std::string id, std::optional<CommitRecord> record) {
            stream.emplace_back(std::move(id), std::move(record));
        },
        fields);
    reader.feed(output);
    reader.finish();
    return stream;
}

std::vector<RefLine> parse_ref_lines(std::string_view output) {
    std::vector<RefLine> refs;
    std::vector<std::string_view> lines = split(output, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::string_view line : lines) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> parts = split(line, '\0');
        if (parts.size() < 2) continue;
        RefLine ref{std::string(parts[0]), std::string(parts[1])};
        if (parts.size() > 2 && !parts[2].empty()) ref.target = parts[2];
        refs.push_back(std::move(ref));
    }
    return refs;
}

std::vector<TreeEntryView> parse_tree_entry_views(std::string_view output) {
    std::vector<TreeEntryView> entries;
    entries.reserve(tree_record_bound(output));
    for_each_tree_entry(output, [&entries](const TreeEntryView& entry) { entries.push_back(entry); });
    return entries;
}

std::vector<TreeEntry> parse_tree_entries(std::string_view output) {
    std::vector<TreeEntry> entries;
    for (const TreeEntryView& view : parse_tree_entry_views(output))
        entries.push_back(TreeEntry{std::string(view.name), std::string(view.oid), std::string(view.type),
                                    std::string(view.mode)});
    return entries;
}

ChangedPaths parse_changed_stream(std::string_view output) {
    ChangedPaths changed;
    std::vector<std::string_view> tokens = split(output, '\0');
    if (!tokens.empty() && tokens.back().empty()) tokens.pop_back();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (!token.starts_with(':')) {
            changed.emplace_back(std::string(token), std::vector<std::string>{});
            continue;
        }
        // A raw record: its modes, ids and status, then its path, or for a
        // rename or copy the old path and the new one, which is the one kept.
        const std::vector<std::string_view> meta = words(token);
        const bool two_paths = !meta.empty() && (meta.back().starts_with('R') || meta.back().starts_with('C'));
        i += two_paths ? 2 : 1;
        if (i < tokens.size() && !changed.empty()) changed.back().second.emplace_back(tokens[i]);
    }
    return changed;
}

std::optional<std::uint64_t> parse_batch_size(std::string_view line) {
    const std::vector<std::string_view> parts = words(line);
    if (parts.size() < 3 || parts[1] == "missing") return std::nullopt;
    return parse_unsigned(parts[2]);
}

bool batch_says_missing(std::string_view line) {
    const std::vector<std::string_view> parts = words(line);
    return parts.size() >= 2 && parts[1] == "missing";
}

}  // namespace tolvo::git
