// Bibliography sources kept in a custom XML part: each source with a tag
// becomes a "bib" draft with a genus word and named fields.
#include <array>

#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/readers/docx/parts.h"

namespace tolvo::docx {

namespace {

struct Pair {
    std::string_view from;
    std::string_view to;
};

constexpr std::array<Pair, 17> kGenera{{
    {"Book", "liber"}, {"BookSection", "membrum"}, {"JournalArticle", "commentarius"},
    {"ArticleInAPeriodical", "commentarius"}, {"ConferenceProceedings", "acta"}, {"Report", "renuntiatio"},
    {"Patent", "diploma"}, {"InternetSite", "interretialis"}, {"DocumentFromInternetSite", "interretialis"},
    {"ElectronicSource", "interretialis"}, {"Art", "miscellanea"}, {"Case", "miscellanea"},
    {"Film", "miscellanea"}, {"Interview", "miscellanea"}, {"Misc", "miscellanea"},
    {"Performance", "miscellanea"}, {"SoundRecording", "miscellanea"},
}};

constexpr std::array<Pair, 20> kFields{{
    {"Title", "titulus"}, {"Year", "annus"}, {"Month", "mensis"}, {"City", "locus"},
    {"Publisher", "officina"}, {"Edition", "editio"}, {"Volume", "volumen"}, {"Issue", "numerus"},
    {"Pages", "paginae"}, {"Medium", "modus"}, {"Comments", "nota"}, {"BookTitle", "titulus-libri"},
    {"ShortTitle", "titulus-brevis"}, {"JournalName", "ephemeris"}, {"PeriodicalTitle", "ephemeris"},
    {"Institution", "institutum"}, {"ConferenceName", "titulus-eventus"}, {"StandardNumber", "isbn"},
    {"URL", "url"}, {"DOI", "doi"},
}};

constexpr std::array<Pair, 3> kRoles{{{"Author", "auctor"}, {"Editor", "editor"}, {"Translator", "interpres"}}};

template <std::size_t N>
std::optional<std::string_view> look_up(const std::array<Pair, N>& table, std::string_view name) {
    for (const Pair& p : table)
        if (p.from == name) return p.to;
    return std::nullopt;
}

struct Person {
    std::string last;
    std::string given;
};

struct Source {
    std::string key;
    std::optional<std::string> genus;
    AttrList fields;
    std::vector<Person> persons;
    std::string corporate;
};

const std::string* first_field(const AttrList& fields, std::string_view name) {
    for (const auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

void end_source(Source& source, std::vector<DraftBlock>& out) {
    if (source.key.empty()) return;
    std::string text;
    for (const std::string_view name : {"auctor", "titulus", "annus"}) {
        const std::string* value = first_field(source.fields, name);
        if (!value) continue;
        if (!text.empty()) text += ". ";
        text += *value;
    }
    out.push_back(draft::Bib{std::move(source.genus), std::move(source.key), std::move(text), std::move(source.fields)});
}

void add_role(Source& source, std::string_view role) {
    std::string names;
    auto add = [&](std::string_view name) {
        if (!names.empty()) names += "; ";
        names += name;
    };
    for (const Person& p : source.persons) {
        if (!p.last.empty() && !p.given.empty()) add(p.last + ", " + p.given);
        else add(p.last.empty() ? p.given : p.last);
    }
    source.persons.clear();
    const std::string_view corporate = trim_white_space(source.corporate);
    if (!corporate.empty()) {
        add(corporate);
        source.corporate.clear();
    }
    if (!names.empty()) source.fields.emplace_back(std::string(role), std::move(names));
}

void close_element(Source& source, std::vector<std::string_view>& stack, std::string& buffer, bool& in_source,
                   std::vector<DraftBlock>& out) {
    const std::string value(trim_white_space(buffer));
    buffer.clear();
    if (stack.empty()) {
        end_source(source, out);
        source = Source{};
        in_source = false;
        return;
    }
    const std::string_view top = stack.back();
    if (!value.empty()) {
        if (stack.size() == 1) {
            if (top == "Tag") source.key = value;
            else if (top == "SourceType") source.genus = look_up(kGenera, value).transform(
                [](std::string_view g) { return std::string(g); });
            else if (const std::optional<std::string_view> field = look_up(kFields, top))
                source.fields.emplace_back(std::string(*field), value);
        } else if (top == "Last") {
            if (!source.persons.empty()) source.persons.back().last = value;
        } else if (top == "First" || top == "Middle") {
            if (!source.persons.empty()) {
                std::string& given = source.persons.back().given;
                if (!given.empty()) given += ' ';
                given += value;
            }
        } else if (top == "Corporate") {
            source.corporate = value;
        }
    }
    if (stack.size() == 2 && stack.front() == "Author") {
        if (const std::optional<std::string_view> role = look_up(kRoles, top)) add_role(source, *role);
    }
    stack.pop_back();
}

}  // namespace

std::vector<DraftBlock> read_docx_bibliography(std::string_view text) {
    std::vector<DraftBlock> out;
    xml::Reader reader(text, xml::References::Lenient);
    xml::Event event;
    bool in_source = false;
    Source source;
    std::vector<std::string_view> stack;
    std::string buffer;
    while (reader.next(event) && event.kind != xml::EventKind::End) {
        switch (event.kind) {
            case xml::EventKind::StartTag: {
                const std::string_view name = xml::local_name(event.name);
                if (!in_source) {
                    if (name == "Source") {
                        source = Source{};
                        stack.clear();
                        in_source = true;
                    }
                    break;
                }
                if (name == "Person") source.persons.emplace_back();
                stack.push_back(name);
                break;
            }
            case xml::EventKind::Text:
                if (in_source) xml::append_normalised_text(buffer, event.text);
                break;
            case xml::EventKind::Reference:
                if (in_source) xml::append_reference(buffer, event);
                break;
            case xml::EventKind::EndTag:
                if (in_source) close_element(source, stack, buffer, in_source, out);
                break;
            default: break;
        }
    }
    return out;
}

}  // namespace tolvo::docx
