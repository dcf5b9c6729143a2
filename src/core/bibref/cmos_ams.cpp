// The Chicago (notes-bibliography) and AMS readers.
#include <array>

#include "core/bibref/reference.h"
#include "core/text/ascii_case.h"
#include "core/text/quote_marks.h"
#include "unicode/utf8_text.h"

namespace tolvo {

using namespace bibref_text;

namespace {

constexpr char32_t kOpenQuote = 0x201C;
constexpr char32_t kCloseQuote = 0x201D;

bool is_cmos_marker_word(std::string_view word) {
  static constexpr std::array<std::string_view, 17> kWords = {"p",   "no",  "ed",  "jr",  "st",   "mr",
                                                              "dr",  "pp",  "ch",  "vol", "eds",  "rev",
                                                              "mrs", "sec", "comp", "chap", "trans"};
  if (code_point_count(word) == 1) return true;
  const std::string lower = ascii_lower(word);
  for (std::string_view w : kWords)
    if (lower == w) return true;
  return false;
}

std::vector<std::string> cmos_sentences(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool in_quotes = false;
  int depth = 0;
  // The last character of the sentence ahead of its closing quote marks,
  // kept as the walk goes so a run of quote marks is not scanned again.
  char32_t before_quotes = 0;
  std::size_t i = 0;
  auto next_is_space = [&](std::size_t at) { return at < text.size() && text[at] == ' '; };
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    current.append(text.substr(start, i - start));
    if (c == '"' || c == kCloseQuote) {
      const bool was_open = in_quotes;
      in_quotes = c == '"' ? !in_quotes : false;
      if (was_open && !in_quotes && before_quotes == '.' && next_is_space(i)) {
        out.emplace_back(trim(current));
        current.clear();
        before_quotes = 0;
        ++i;
      }
      continue;
    }
    before_quotes = c;
    if (c == kOpenQuote) in_quotes = true;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == '.' && !in_quotes && depth < 1 && next_is_space(i)) {
      std::string_view body = current;
      std::size_t space = body.rfind(' ');
      std::string_view word = strip_trailing(space == std::string_view::npos ? body : body.substr(space + 1), ".");
      if (is_cmos_marker_word(word)) continue;
      out.emplace_back(trim(current));
      current.clear();
      before_quotes = 0;
      ++i;
    }
  }
  std::string_view last = trim(current);
  if (!last.empty()) out.emplace_back(last);
  return out;
}

std::size_t letter_count(std::string_view s) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < s.size())
    if (is_reference_letter(next_code_point(s, i))) ++n;
  return n;
}

bool cmos_author_sentence(std::string_view s0) {
  std::size_t comma = s0.find(", ");
  if (comma == std::string_view::npos || comma == 0) return false;
  std::string_view name = s0.substr(0, comma);
  std::string_view given = s0.substr(comma + 2);
  std::vector<std::string_view> name_words = words(name);
  if (!is_reference_upper(first_code_point(s0))) return false;
  if (name_words.size() > 3 || contains(name, "\"")) return false;
  if (!name_words.empty() && name_words[0].ends_with('.') && letter_count(name_words[0]) <= 2) return false;
  if (given.empty() || !is_reference_upper(first_code_point(given)) || contains(given, "\"")) return false;
  return code_point_count(s0) < 120;
}

// "Journal 12" into the journal and the volume when the last word is digits.
void set_journal_volume(ReferenceFields& fields, std::string_view part) {
  std::size_t space = part.rfind(' ');
  if (space != std::string_view::npos && all_ascii_digits(part.substr(space + 1))) {
    set_field(fields, "journal", part.substr(0, space));
    set_field(fields, "volume", part.substr(space + 1));
  } else {
    set_field(fields, "journal", part);
  }
}

void set_pages(ReferenceFields& fields, std::string_view text) {
  if (std::optional<std::string> pages = normalize_pages(text)) set_field(fields, "pages", *pages);
}

void set_year(ReferenceFields& fields, std::string_view text) {
  if (std::optional<std::string> year = find_last_year(text)) set_field(fields, "year", *year);
}

bool has_field(const ReferenceFields& fields, std::string_view name) { return lookup_pair_text(fields, name).has_value(); }

void set_doi_or_url(ReferenceFields& fields, std::string_view rest) {
  if (std::optional<std::string> doi = find_doi(rest))
    set_field(fields, "doi", *doi);
  else if (std::optional<std::string> url = find_url(rest))
    set_field(fields, "url", *url);
}

void read_cmos_book_sentence(ReferenceFields& fields, std::string_view s) {
  if (s.starts_with("Vol. ")) {
    std::string_view after = s.substr(5);
    std::size_t stop = after.find(". ");
    set_field(fields, "volume", after.substr(0, stop));
    if (stop == std::string_view::npos) return;
    s = trim(after.substr(stop + 2));
    if (s.empty()) return;
  }
  if (s.ends_with(" ed") || s.ends_with(" edition")) {
    set_field(fields, "edition", s);
  } else if (std::size_t colon = s.find(": "); colon != std::string_view::npos) {
    std::string_view after = s.substr(colon + 2);
    std::optional<std::string> year = find_last_year(after);
    if (!year || !strip_trailing(after, ".").ends_with(*year)) return;
    std::string_view body = strip_trailing(after, ".");
    set_field(fields, "address", s.substr(0, colon));
    set_field(fields, "publisher", strip_trailing(trim(body.substr(0, body.size() - 4)), ","));
    set_field(fields, "year", *year);
  }
}

}  // namespace

std::optional<ParsedReference> parse_cmos_reference(std::string_view text) {
  if (!find_last_year(text)) return std::nullopt;
  std::vector<std::string> sentences = cmos_sentences(text);
  if (sentences.empty()) return std::nullopt;

  std::string_view s0 = trim(sentences[0]);
  bool has_author = cmos_author_sentence(s0);
  if (!has_author && sentences.size() >= 3) {
    std::string_view bare = strip_trailing(s0, ".");
    has_author = !contains(bare, " ") && !contains(bare, "\"") && !contains(bare, ",") && !contains(bare, "\u201C") &&
                 is_reference_upper(first_code_point(bare)) && code_point_count(bare) <= 30;
  }
  const std::size_t t = has_author ? 1 : 0;
  if (t >= sentences.size()) return std::nullopt;
  std::string_view title_sentence = trim(sentences[t]);
  const bool quoted = title_sentence.starts_with('"') || title_sentence.starts_with("\u201C");
  std::string_view title = trim(strip_trailing(trim_quote_marks(title_sentence), "."));
  if (title.empty() || (!has_author && !quoted)) return std::nullopt;

  ParsedReference ref;
  if (has_author) set_field(ref.fields, "author", strip_trailing(s0, "."));
  set_field(ref.fields, "title", title);
  std::string rest;
  for (std::size_t k = t + 1; k < sentences.size(); ++k) {
    if (!rest.empty()) rest.push_back(' ');
    rest += sentences[k];
  }
  set_doi_or_url(ref.fields, rest);

  const bool has_next = t + 1 < sentences.size();
  std::string_view next = has_next ? std::string_view(sentences[t + 1]) : std::string_view();
  if (quoted && has_next && next.starts_with("In ")) {
    ref.genus = "incollection";
    std::string_view in = next.substr(3);
    set_field(ref.fields, "booktitle", in.substr(0, in.find(',')));
    std::size_t last_comma = next.rfind(',');
    if (last_comma != std::string_view::npos) set_pages(ref.fields, strip_trailing(trim(next.substr(last_comma + 1)), "."));
    set_year(ref.fields, rest);
    // Place and publisher: the words between the last ". " ahead of the
    // last ": " and that colon, and the text after it up to its year.
    std::string_view r = rest;
    if (std::size_t colon = r.rfind(": "); colon != std::string_view::npos) {
      std::string_view ahead = r.substr(0, colon);
      std::size_t stop = ahead.rfind(". ");
      set_field(ref.fields, "address", trim(stop == std::string_view::npos ? ahead : ahead.substr(stop + 2)));
      std::string_view after = r.substr(colon + 2);
      if (std::optional<std::string> year = find_first_year(after)) after = after.substr(0, after.find(*year));
      set_field(ref.fields, "publisher", strip_trailing(trim(strip_trailing(trim(after), ".")), ","));
    }
  } else if (quoted) {
    ref.genus = "article";
    if (has_next) {
      std::size_t lp = next.find('(');
      std::size_t rp = lp == std::string_view::npos ? lp : next.find(')', lp + 1);
      if (rp == std::string_view::npos) {
        set_field(ref.fields, "journal", next.substr(0, next.find(',')));
        set_year(ref.fields, rest);
      } else {
        set_year(ref.fields, trim(next.substr(lp + 1, rp - lp - 1)));
        std::string_view after = trim(strip_leading(trim(next.substr(rp + 1)), ":"));
        set_pages(ref.fields, after.substr(0, after.find_first_of(". ")));
        std::string_view before = trim(next.substr(0, lp));
        std::size_t no = before.find(", no. ");
        set_journal_volume(ref.fields, before.substr(0, no));
        if (no != std::string_view::npos) set_field(ref.fields, "number", before.substr(no + 6));
      }
    }
  } else {
    ref.genus = "book";
    for (std::size_t k = t + 1; k < sentences.size(); ++k)
      read_cmos_book_sentence(ref.fields, strip_trailing(trim(sentences[k]), "."));
    if (!has_field(ref.fields, "year")) set_year(ref.fields, rest);
  }
  return ref;
}

std::optional<ParsedReference> parse_ams_reference(std::string_view text) {
  if (!find_last_year(text)) return std::nullopt;
  std::string_view entry = strip_trailing(trim(text), ".");
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] == '(') ++depth;
    if (entry[i] == ')') --depth;
    if (entry[i] == ',' && depth <= 0) {
      parts.push_back(trim(entry.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (std::string_view last = trim(entry.substr(start)); !last.empty()) parts.push_back(last);
  if (parts.size() < 2) return std::nullopt;

  std::vector<std::string_view> author_words = words(parts[0]);
  bool any_initial = false;
  for (std::string_view w : author_words) any_initial = any_initial || looks_like_initial(w);
  if (!any_initial || !looks_like_initial(author_words[0]) || contains(parts[0], "(") ||
      code_point_count(parts[0]) > 119)
    return std::nullopt;
  std::string_view title = trim(parts[1]);
  if (!is_reference_letter(first_code_point(title))) return std::nullopt;

  ParsedReference ref;
  set_field(ref.fields, "author", parts[0]);
  set_field(ref.fields, "title", title);
  std::string rest;
  for (std::size_t k = 2; k < parts.size(); ++k) {
    if (k > 2) rest += ", ";
    rest += parts[k];
  }
  set_doi_or_url(ref.fields, rest);

  std::optional<std::size_t> journal_part;
  for (std::size_t k = 2; k < parts.size() && !journal_part; ++k)
    if (contains(parts[k], "(") && parts[k].ends_with(')') && find_last_year(parts[k])) journal_part = k;

  if (journal_part) {
    ref.genus = "article";
    std::string_view part = parts[*journal_part];
    std::size_t lp = part.find('(');
    set_year(ref.fields, part.substr(lp));
    set_journal_volume(ref.fields, trim(part.substr(0, lp)));
    for (std::size_t k = *journal_part + 1; k < parts.size(); ++k) {
      std::string_view p = parts[k];
      if (p.starts_with("no. "))
        set_field(ref.fields, "number", p.substr(4));
      else if (std::optional<std::string> pages = normalize_pages(p))
        set_field(ref.fields, "pages", *pages);
      else if (p.starts_with("pp. "))
        set_pages(ref.fields, p.substr(4));
    }
  } else {
    ref.genus = "book";
    std::vector<std::string_view> later(parts.begin() + 2, parts.end());
    if (!later.empty()) {
      std::string_view last = trim(later.back());
      if (last.size() == 4 && find_last_year(last)) {
        set_field(ref.fields, "year", last);
        later.pop_back();
      }
    }
    std::vector<std::string_view> unlabelled;
    for (std::string_view p : later) {
      if (p.starts_with("vol. ") || p.starts_with("Vol. "))
        set_field(ref.fields, "volume", p.substr(5));
      else if (p.ends_with(" ed.") || p.ends_with(" ed"))
        set_field(ref.fields, "edition", p);
      else if (p.starts_with("Lecture Notes") || p.starts_with("Grad. Texts"))
        set_field(ref.fields, "note", p);
      else
        unlabelled.push_back(p);
    }
    if (unlabelled.size() == 1) {
      set_field(ref.fields, "publisher", unlabelled[0]);
    } else if (unlabelled.size() == 2) {
      set_field(ref.fields, "publisher", unlabelled[0]);
      set_field(ref.fields, "address", unlabelled[1]);
    } else if (unlabelled.size() == 3) {
      set_field(ref.fields, "series", unlabelled[0]);
      set_field(ref.fields, "publisher", unlabelled[1]);
      set_field(ref.fields, "address", unlabelled[2]);
    }
  }
  if (!has_field(ref.fields, "year")) set_year(ref.fields, text);
  return ref;
}

}  // namespace tolvo
