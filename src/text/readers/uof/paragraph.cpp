// One paragraph: its running text, its numbering and outline level, and
// what it holds: note references (their bodies lifted out), links and
// bookmarks closed from regions.
#include <algorithm>

#include "core/text/white_space.h"
#include "text/readers/uof/parts.h"

namespace tolvo::uof {

namespace {

using xml::EventKind;

// Notes inside notes recurse; past this many the document is refused.
constexpr unsigned kMaxNoteNesting = 64;

struct UofRegion {
    std::string kind;
    std::string identifier;
    std::optional<std::string> name;
    std::size_t start = 0;
};

// Skips the subtree of the start tag just read, counting only tags of its name.
std::expected<void, UofError> skip_subtree(Reader& reader, std::string_view local) {
    std::size_t depth = 1;
    xml::Event e;
    while (depth > 0) {
        if (!reader.next(e)) return std::unexpected(xml_error(reader, "skip"));
        if (e.kind == EventKind::End) break;
        if (e.kind == EventKind::StartTag && xml::local_name(e.name) == local) ++depth;
        else if (e.kind == EventKind::EndTag && xml::local_name(e.name) == local) --depth;
    }
    return {};
}

class ParagraphReader {
public:
    ParagraphReader(Reader& reader, UofBody& body, unsigned nesting) : reader_(reader), body_(body), nesting_(nesting) {}

    std::expected<UofParagraph, UofError> run();

private:
    std::expected<bool, UofError> tag(std::string_view n, bool start);
    void text(std::string_view run);
    void close_region();
    std::expected<void, UofError> note(std::string_view n, bool start);
    bool stacked(std::string_view n) const { return std::find(stack_.begin(), stack_.end(), n) != stack_.end(); }

    Reader& reader_;
    UofBody& body_;
    unsigned nesting_;
    UofParagraph p_;
    std::vector<std::string> stack_{"段落"};
    std::vector<UofRegion> regions_;
    std::size_t deletion_ = 0;
    std::optional<std::string> style_;
    std::optional<std::uint8_t> explicit_level_;
};

std::expected<UofParagraph, UofError> ParagraphReader::run() {
    xml::Event e;
    for (;;) {
        if (!reader_.next(e)) return std::unexpected(xml_error(reader_, "paragraph"));
        if (e.kind == EventKind::End) break;
        if (e.kind == EventKind::StartTag || e.kind == EventKind::EmptyTag) {
            const std::string_view n = xml::local_name(e.name);
            const bool start = e.kind == EventKind::StartTag;
            std::expected<bool, UofError> push = tag(n, start);
            if (!push) return std::unexpected(std::move(push.error()));
            if (*push && start) stack_.emplace_back(n);
        } else if (e.kind == EventKind::EndTag) {
            if (xml::local_name(e.name) == "段落" && stack_.size() == 1) break;
            if (!stack_.empty()) stack_.pop_back();
        } else if (e.kind == EventKind::Text) {
            text(e.text);
        }
    }
    if (explicit_level_) {
        p_.outline_level = explicit_level_;
    } else if (style_) {
        const auto found = body_.sets.style_levels.find(*style_);
        if (found != body_.sets.style_levels.end()) p_.outline_level = found->second;
    }
    return std::move(p_);
}

// Answers whether a start tag's name goes on the stack.
std::expected<bool, UofError> ParagraphReader::tag(std::string_view n, bool start) {
    if (n == "脚注" || n == "尾注") {
        std::expected<void, UofError> read = note(n, start);
        if (!read) return std::unexpected(std::move(read.error()));
        return false;
    }
    if (n == "锚点" || n == "批注" || n == "域代码") {
        if (!start) return false;
        std::expected<void, UofError> skipped = skip_subtree(reader_, n);
        if (!skipped) return std::unexpected(std::move(skipped.error()));
        return false;
    }
    if (n == "空格符" || n == "换行符") {
        p_.text.push_back(' ');
    } else if (n == "制表符") {
        p_.text.push_back('\t');
    } else if (n == "段落属性") {
        style_ = uof_attribute(reader_, "式样引用");
    } else if (n == "自动编号信息") {
        if (std::optional<std::string> ref = uof_attribute(reader_, "编号引用")) {
            p_.numbering_ref = std::move(ref);
            p_.numbering_level = xml::small_number(uof_attribute(reader_, "级别")).value_or(0);
        }
    } else if (n == "区域开始") {
        regions_.push_back(UofRegion{uof_attribute(reader_, "类型").value_or(""),
                                     uof_attribute(reader_, "标识符").value_or(""), uof_attribute(reader_, "名称"),
                                     p_.text.size()});
    } else if (n == "区域结束") {
        close_region();
    } else if (n == "修订开始") {
        if (uof_attribute(reader_, "类型") == "delete") ++deletion_;
    } else if (n == "修订结束") {
        if (deletion_ > 0) --deletion_;
    }
    return true;
}

void ParagraphReader::text(std::string_view run) {
    const std::string_view top = stack_.empty() ? std::string_view() : std::string_view(stack_.back());
    if (top == "文本串" && deletion_ == 0) {
        p_.text += run;
    } else if (top == "大纲级别" && (deletion_ > 0 || stacked("段落属性"))) {
        if (std::optional<std::uint8_t> level = read_level(run)) explicit_level_ = level;
    }
}

void ParagraphReader::close_region() {
    if (regions_.empty()) return;
    auto chosen = regions_.end() - 1;
    if (std::optional<std::string> id = uof_attribute(reader_, "标识符")) {
        const auto found = std::find_if(regions_.rbegin(), regions_.rend(),
                                        [&](const UofRegion& r) { return r.identifier == *id; });
        if (found != regions_.rend()) chosen = std::next(found).base();
    }
    UofRegion region = std::move(*chosen);
    regions_.erase(chosen);
    const std::string text(trim_white_space(std::string_view(p_.text).substr(region.start)));
    const UofSets& sets = body_.sets;
    if (region.kind == "bookmark") {
        std::optional<std::string> name = region.name;
        if (!name) {
            const auto found = sets.bookmark_names.find(region.identifier);
            if (found != sets.bookmark_names.end()) name = found->second;
        }
        if (name && !name->empty()) p_.items.emplace_back(item::Anchor{std::move(*name)});
    } else if (region.kind == "hyperlink") {
        const auto found = sets.link_targets.find(region.identifier);
        if (found != sets.link_targets.end())
            p_.items.emplace_back(item::Link{found->second, text, found->second.starts_with('#')});
    }
}

std::expected<void, UofError> ParagraphReader::note(std::string_view n, bool start) {
    if (nesting_ >= kMaxNoteNesting)
        return std::unexpected(UofError{UofError::Kind::Xml, "note", "notes nested deeper than 64 levels"});
    UofNote note{"n" + std::to_string(++body_.note_counter), n != "脚注", {}};
    const std::string own(n);
    xml::Event e;
    while (start) {
        if (!reader_.next(e)) return std::unexpected(xml_error(reader_, "note"));
        if (e.kind == EventKind::End) break;
        if (e.kind == EventKind::EndTag && xml::local_name(e.name) == own) break;
        if (e.kind != EventKind::StartTag || xml::local_name(e.name) != "段落") continue;
        std::expected<UofParagraph, UofError> inner = ParagraphReader(reader_, body_, nesting_ + 1).run();
        if (!inner) return std::unexpected(std::move(inner.error()));
        const std::string_view text = trim_white_space(inner->text);
        if (!text.empty()) note.blocks.emplace_back(draft::Paragraph{std::string(text)});
    }
    const auto offset = static_cast<std::uint32_t>(trim_trailing_white_space(p_.text).size());
    p_.items.emplace_back(item::NoteRef{note.label, offset, note.endnote});
    body_.notes.push_back(std::move(note));
    return {};
}

}  // namespace

std::expected<UofParagraph, UofError> read_uof_paragraph(Reader& reader, UofBody& body, unsigned nesting) {
    return ParagraphReader(reader, body, nesting).run();
}

}  // namespace tolvo::uof
