// The book: a pre-scan for the ids that notes and links resolve against,
// then one walk that converts the bodies, reads the title-info and decodes
// the binaries, and the document assembled in its fixed order.
#include "libs/vemra/import/fb2/fb2.h"

#include <array>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/fb2/context.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra {
namespace {

using fb2::Fb2Context;
using Run = std::vector<EndoNode>;

bool is_main_body(const XmlOpen& open) {
    const auto name = xml_attr(open.attrs, "name");
    return !name || *name == "main";
}

Fb2Context prescan(Tokens tokens) {
    enum class Place { Outside, Main, Notes } place = Place::Outside;
    Fb2Context context;
    for (const XmlToken& token : tokens) {
        if (is_close_named(token, "body")) place = Place::Outside;
        const XmlOpen* open = tei::as_open(token);
        if (!open || open->self_closing) continue;
        if (open->name == "body") place = is_main_body(*open) ? Place::Main : Place::Notes;
        if (open->name != "section" || place == Place::Outside) continue;
        const auto id = xml_attr(open->attrs, "id");
        if (!id) continue;
        if (place == Place::Main && is_name_token(*id)) context.section_ids.emplace(*id);
        if (place == Place::Notes) {
            if (auto onym = fb2::fb2_onym(*id)) context.note_onyms.insert(std::move(*onym));
        }
    }
    return context;
}

struct Book {
    Run title;
    std::vector<Run> authors;
    std::vector<ParaNode> annotation;
    std::vector<ParaNode> body;
    std::vector<ParaNode> footnotes;
    std::vector<Fb2Binary> binaries;
};

// One untitled section of plain content is the content itself.
void unwrap_single_container(std::vector<ParaNode>& blocks) {
    if (blocks.size() != 1) return;
    auto* sim = blocks.front().node.get_if<para::SimBlock>();
    if (!sim || sim->sim != "_" || !sim->lemma().empty() || sim->onym() || has_division_block(sim->grammata)) return;
    std::vector<ParaNode> grammata = std::move(sim->grammata);
    blocks = std::move(grammata);
}

class BookWalk {
public:
    BookWalk(const Fb2Context& context, Tokens tokens) : context_(context), tokens_(tokens) {}

    Result<Book> run() {
        std::size_t i = 0;
        while (i < tokens_.size()) {
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open || open->self_closing) {
                ++i;
                continue;
            }
            auto next = element(*open, i + 1);
            if (!next) return std::unexpected(std::move(next.error()));
            i = *next;
        }
        return std::move(book_);
    }

private:
    Result<std::size_t> element(const XmlOpen& open, std::size_t at) {
        static constexpr std::array<std::string_view, 4> kSkipped{"stylesheet", "custom-info", "publish-info",
                                                                 "document-info"};
        if (open.name == "body") return is_main_body(open) ? main_body(at) : notes_body(at);
        if (open.name == "binary") return binary(open, at);
        if (open.name == "title-info") return title_info(at);
        if (tei::one_of(open.name, kSkipped)) return find_matching_close(tokens_, at, open.name);
        return at;
    }

    Result<std::size_t> main_body(std::size_t at) {
        auto body = fb2::convert_fb2_blocks(context_, tokens_, at, "body", 0);
        if (!body) return std::unexpected(std::move(body.error()));
        if (book_.title.empty()) book_.title = std::move(body->title);
        unwrap_single_container(body->blocks);
        extend_para_nodes(book_.body, std::move(body->blocks));
        return body->next;
    }

    Result<std::size_t> notes_body(std::size_t i) {
        while (i < tokens_.size()) {
            if (is_close_named(tokens_[i], "body")) return i + 1;
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open || open->self_closing || open->name != "section") {
                ++i;
                continue;
            }
            const auto id = xml_attr(open->attrs, "id");
            std::optional<std::string> onym = id ? fb2::fb2_onym(*id) : std::nullopt;
            auto note = fb2::convert_fb2_blocks(context_, tokens_, i + 1, "section", 0);
            if (!note) return std::unexpected(std::move(note.error()));
            if (onym) book_.footnotes.push_back(fb2::make_fb2_para_sim("^", {}, std::move(note->blocks), {}, std::move(onym)));
            i = note->next;
        }
        return i;
    }

    // Decoded into the binary list, which the document never shows.
    Result<std::size_t> binary(const XmlOpen& open, std::size_t at) {
        const std::string name = slashes_to_hyphens(xml_attr(open.attrs, "id").value_or(""));
        auto [text, next] = fb2::nested_element_text(tokens_, at, "binary");
        if (name.empty() || name == "." || name == "..") return next;
        if (auto data = decode_fb2_base64(text)) {
            book_.binaries.push_back(Fb2Binary{
                name, std::string(xml_attr(open.attrs, "content-type").value_or("application/octet-stream")),
                std::move(*data)});
        }
        return next;
    }

    Result<std::size_t> title_info(std::size_t i) {
        while (i < tokens_.size()) {
            if (is_close_named(tokens_[i], "title-info")) return i + 1;
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open || open->self_closing) {
                ++i;
                continue;
            }
            Result<std::size_t> next = i + 1;
            if (open->name == "author") {
                next = author(i + 1);
            } else if (open->name == "book-title") {
                auto run = fb2::convert_fb2_inline(context_, tokens_, i + 1, "book-title");
                if (!run) return std::unexpected(std::move(run.error()));
                book_.title = std::move(run->first);
                next = run->second;
            } else if (open->name == "annotation") {
                auto blocks = fb2::convert_fb2_blocks(context_, tokens_, i + 1, "annotation", 0);
                if (!blocks) return std::unexpected(std::move(blocks.error()));
                book_.annotation = std::move(blocks->blocks);
                next = blocks->next;
            } else {
                next = find_matching_close(tokens_, i + 1, open->name);
            }
            if (!next) return std::unexpected(std::move(next.error()));
            i = *next;
        }
        return i;
    }

    // The personal name parts in document order, whatever their kind; a
    // nickname is another name of the author, given after it on its own.
    std::size_t author(std::size_t i) {
        static constexpr std::array<std::string_view, 4> kParts{"nickname", "last-name", "first-name", "middle-name"};
        std::string name;
        std::string nickname;
        while (i < tokens_.size() && !is_close_named(tokens_[i], "author")) {
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open || open->self_closing || !tei::one_of(open->name, kParts)) {
                ++i;
                continue;
            }
            auto [text, next] = fb2::nested_element_text(tokens_, i + 1, open->name);
            const std::string collapsed = collapse_white_space(text);
            const std::string_view part = trim_white_space(collapsed);
            std::string& into = open->name == "nickname" ? nickname : name;
            if (!part.empty()) {
                if (!into.empty()) into += ' ';
                into += part;
            }
            i = next;
        }
        if (!name.empty()) book_.authors.push_back({EndoNode{endo::Text{name}}});
        if (!nickname.empty() && nickname != name) book_.authors.push_back({EndoNode{endo::Text{std::move(nickname)}}});
        return i < tokens_.size() ? i + 1 : i;
    }

    const Fb2Context& context_;
    Tokens tokens_;
    Book book_;
};

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> decode_fb2_base64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        if (c == '=') break;
        const int value = base64_value(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::expected<std::pair<VemraDocument, std::vector<Fb2Binary>>, VemraError> convert_fb2(std::string_view text) {
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    const Fb2Context context = prescan(*tokens);
    auto book = BookWalk(context, *tokens).run();
    if (!book) return std::unexpected(std::move(book.error()));
    VemraDocument document;
    document.dialektos = "solmira";
    if (!book->title.empty()) document.blocks.push_back(fb2::make_fb2_sim_paragraph("=", std::move(book->title)));
    for (Run& author : book->authors) document.blocks.push_back(fb2::make_fb2_sim_paragraph("=:", std::move(author)));
    if (!book->annotation.empty()) {
        document.blocks.push_back(fb2::make_fb2_para_sim("=\"", {}, std::move(book->annotation), {}, std::nullopt));
    }
    extend_para_nodes(document.blocks, std::move(book->body));
    extend_para_nodes(document.blocks, std::move(book->footnotes));
    return std::pair{std::move(document), std::move(book->binaries)};
}

std::expected<VemraDocument, VemraError> import_fb2(std::string_view text) {
    auto converted = convert_fb2(text);
    if (!converted) return std::unexpected(std::move(converted.error()));
    return std::move(converted->first);
}

}  // namespace tolvo::vemra
