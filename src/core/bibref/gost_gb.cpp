// The GOST 7.1 and GB/T 7714 readers: each takes pieces between the
// punctuation and marker words its standard prescribes.
#include <array>

#include "core/bibref/reference.h"
#include "unicode/case.h"
#include "unicode/utf8_text.h"

namespace tolvo {

using namespace bibref_text;

namespace {

// A GOST initial: «И.», «A.», «Дж.», a trailing "," allowed.
bool is_initial(std::string_view word) { return looks_like_bare_initial(strip_trailing(word, ",")); }

struct Heading {
  std::string author;
  std::string_view rest;
};

struct Word {
  std::string_view text;
  std::size_t end;  // byte just after the word
};

std::vector<Word> positioned_words(std::string_view s) {
  std::vector<Word> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(Word{s.substr(start, i - start), i});
  }
  return out;
}

// «Иванов, И. И. Название» gives «Иванов, И. И.» and «Название».
std::optional<Heading> split_heading_author(std::string_view area) {
  std::vector<Word> w = positioned_words(area);
  if (w.empty() || is_initial(w[0].text) || !is_reference_upper(first_code_point(w[0].text))) return std::nullopt;
  std::string author = std::string(w[0].text) + " ";
  std::size_t k = 1;
  if (k < w.size() && !is_initial(w[k].text)) {
    if (!is_reference_upper(first_code_point(w[k].text))) return std::nullopt;
    author += std::string(w[k].text) + " ";
    ++k;
    if (k < w.size() && !is_initial(w[k].text)) return std::nullopt;
  }
  std::size_t initials = 0;
  std::size_t last_end = 0;
  while (k < w.size() && is_initial(w[k].text)) {
    author += std::string(w[k].text) + " ";
    last_end = w[k].end;
    ++k;
    ++initials;
  }
  if (initials == 0) return std::nullopt;
  std::string_view rest = trim(area.substr(last_end));
  if (rest.empty()) return std::nullopt;
  return Heading{std::string(strip_trailing(trim(author), ",")), rest};
}

// Areas cut at ". – " and ". - ".
std::vector<std::string> gost_areas(std::string_view text) {
  std::vector<std::string> areas;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '.' && i + 1 < text.size() && text[i + 1] == ' ') {
      std::string_view after = text.substr(i + 2);
      std::size_t dash = after.starts_with('-') ? 1 : after.starts_with(kEnDash) ? kEnDash.size() : 0;
      if (dash && after.size() > dash && after[dash] == ' ') {
        areas.emplace_back(trim(text.substr(start, i - start)));
        i += 2 + dash + 1;
        start = i;
        continue;
      }
    }
    ++i;
  }
  std::string_view last = trim(strip_trailing(trim(text.substr(start)), "."));
  if (!last.empty()) areas.emplace_back(last);
  return areas;
}

bool is_gost_marker_word(std::string_view w) {
  static constexpr std::array<std::string_view, 14> kWords = {"с",   "С",   "Т",   "Ч",   "т",   "Пг",  "Кн",
                                                              "др",  "СПб", "Вып", "изд", "ред", "пер", "сост"};
  for (std::string_view k : kWords)
    if (w == k) return true;
  return code_point_count(w) <= 2 && is_reference_upper(first_code_point(w));
}

std::vector<std::string> gost_sentences(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  auto take = [&](std::string_view s) {
    std::string_view t = trim(strip_trailing(trim(s), "."));
    return std::string(t);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    current.push_back(text[i]);
    if (text[i] != '.' || i + 1 >= text.size() || text[i + 1] != ' ') continue;
    std::string_view body = strip_trailing(current, ".");
    std::size_t space = body.rfind(' ');
    std::string_view word = strip_trailing(space == std::string_view::npos ? body : body.substr(space + 1), ",");
    if (!word.empty() && is_gost_marker_word(word)) continue;
    out.push_back(take(current));
    current.clear();
    ++i;  // the space
  }
  std::string last = take(current);
  if (!last.empty()) out.push_back(std::move(last));
  return out;
}

// A space-separated word of one to three bytes ending in "." with an upper-case start.
bool has_initial_like_word(std::string_view s) {
  for (std::string_view w : words(s))
    if (w.size() <= 3 && w.back() == '.' && is_reference_upper(first_code_point(w))) return true;
  return false;
}

std::string_view after_prefix(std::string_view s, std::size_t bytes) { return trim(s.substr(std::min(bytes, s.size()))); }

}  // namespace

std::optional<ParsedReference> parse_gost_reference(std::string_view text) {
  std::vector<std::string> areas = gost_areas(text);
  bool fallback = false;
  if (areas.size() < 2) {
    fallback = true;
    areas = gost_sentences(text);
    if (areas.size() >= 2 && !split_heading_author(areas[0])) {
      std::string joined = areas[0] + ". " + areas[1];
      if (split_heading_author(joined)) {
        areas.erase(areas.begin());
        areas[0] = std::move(joined);
      }
    }
  }
  if (areas.size() < 2) return std::nullopt;

  std::string_view first = areas[0];
  if (!contains(first, " / ") && !contains(first, " // ") && !split_heading_author(first)) {
    if (fallback || first.empty()) return std::nullopt;
    bool publication = false;
    for (std::size_t k = 1; k < areas.size() && !publication; ++k)
      publication = contains(areas[k], ":") && find_last_year(areas[k]);
    if (!publication) return std::nullopt;
  }

  std::optional<std::string_view> host;
  std::optional<std::string_view> responsibility;
  std::string_view remainder = first;
  if (std::size_t at = remainder.find(" // "); at != std::string_view::npos) {
    host = trim(remainder.substr(at + 4));
    remainder = remainder.substr(0, at);
  }
  if (std::size_t at = remainder.find(" / "); at != std::string_view::npos) {
    responsibility = trim(remainder.substr(at + 3));
    remainder = remainder.substr(0, at);
  }
  std::optional<Heading> heading = split_heading_author(remainder);
  std::string title_text(heading ? heading->rest : trim(remainder));
  std::optional<std::string> medium;
  static constexpr std::string_view kElectronic = "[Электронный ресурс]";
  if (std::size_t at = title_text.find(kElectronic); at != std::string::npos) {
    title_text.erase(at, kElectronic.size());
    medium = "электронный";
  }
  const std::string title = normalize_reference_text(title_text);
  if (title.empty()) return std::nullopt;

  std::optional<std::string> author;
  if (heading) {
    author = heading->author;
  } else if (responsibility) {
    std::string_view piece = trim(responsibility->substr(0, responsibility->find(',')));
    if (is_reference_upper(first_code_point(piece)) && has_initial_like_word(piece) && !contains(piece, ":") &&
        code_point_count(piece) <= 59)
      author = std::string(responsibility->substr(0, responsibility->find(" ; ")));
  }

  ParsedReference ref;
  if (author) set_field(ref.fields, "author", *author);
  set_field(ref.fields, "title", title);
  std::string_view genus = host ? "article" : "book";
  if (title.starts_with("ГОСТ") || title.starts_with("ISO ")) genus = "standard";
  if ((responsibility && (contains(*responsibility, "дис.") || contains(*responsibility, "диссертац"))) ||
      contains(text, " : дис. ") || contains(text, ": дис. ") || contains(text, "автореф. дис."))
    genus = "thesis";
  ref.genus = genus;
  if (host) set_field(ref.fields, "journal", *host);

  for (std::size_t k = 1; k < areas.size(); ++k) {
    std::string_view a = trim(areas[k]);
    const std::string lc = lower_text(a);
    if (a.size() > 3 && (a.starts_with("URL:") || a.starts_with("URL :"))) {
      std::string_view rest = a.substr(a.starts_with("URL:") ? 4 : 5);
      if (std::optional<std::string> url = find_url(rest)) set_field(ref.fields, "url", *url);
      static constexpr std::string_view kConsulted = "дата обращения:";
      if (std::size_t at = rest.find(kConsulted); at != std::string_view::npos) {
        std::string_view date = trim(rest.substr(at + kConsulted.size()));
        std::size_t n = 0;
        while (n < date.size() && ((date[n] >= '0' && date[n] <= '9') || date[n] == '.' || date[n] == '-')) ++n;
        set_field(ref.fields, "urldate", date.substr(0, n));
      }
    } else if (a.size() >= 4 && (a.starts_with("DOI:") || a.starts_with("DOI "))) {
      set_field(ref.fields, "doi", after_prefix(a, 4));
    } else if (a.size() >= 4 && a.starts_with("ISBN")) {
      set_field(ref.fields, "isbn", after_prefix(a, 4));
    } else if (lc.starts_with("текст :") || lc.starts_with("текст:") || lc.starts_with("изображение")) {
      std::size_t colon = a.find(':');
      if (colon == std::string_view::npos) {
        medium = std::string();
      } else {
        std::string_view after = a.substr(colon + 1);
        medium = std::string(trim(after.substr(0, after.find(':'))));
      }
    } else if (a.starts_with("С.") || a.starts_with("C.")) {
      if (std::optional<std::string> pages = normalize_pages(a.substr(a.starts_with("С.") ? 3 : 2)))
        set_field(ref.fields, "pages", *pages);
    } else if ((a.ends_with(" с.") || a.ends_with(" с")) &&
               !has_non_digit_or_space(a.substr(0, a.size() - (a.ends_with(" с.") ? 4 : 3)))) {
      set_field(ref.fields, "pages", trim(a.substr(0, a.size() - (a.ends_with(" с.") ? 4 : 3))));
    } else if (a.starts_with("Т.") || a.starts_with("№") || a.starts_with("Вып.") || a.starts_with("Кн.")) {
      for (std::string_view raw : split_on(a, ',')) {
        std::string_view piece = trim(raw);
        if (piece.size() <= 2) continue;
        if (piece.starts_with("Т."))
          set_field(ref.fields, "volume", after_prefix(piece, 3));
        else if (piece.starts_with("№"))
          set_field(ref.fields, "number", after_prefix(piece, 3));
        else if (piece.starts_with("Вып."))
          set_field(ref.fields, "number", after_prefix(piece, 7));
      }
    } else if (a.size() == 4 && all_ascii_digits(a)) {
      set_field(ref.fields, "year", a);
    } else {
      std::size_t at = a.find(" : ");
      std::size_t skip = 3;
      if (at == std::string_view::npos) {
        at = a.find(':');
        skip = 1;
      }
      bool read = false;
      if (at != std::string_view::npos) {
        std::string_view place = trim(a.substr(0, at));
        std::string_view after = a.substr(at + skip);
        std::optional<std::string> year = find_first_year(after);
        if (!contains(place, " ") && year) {
          set_field(ref.fields, "address", place);
          set_field(ref.fields, "publisher", strip_trailing(trim(after.substr(0, after.find(*year))), ","));
          set_field(ref.fields, "year", *year);
          read = true;
        }
      }
      if (!read && contains(a, "изд.") && (contains(a, "-е") || contains(a, "перераб")))
        set_field(ref.fields, "edition", a);
    }
  }

  if (!lookup_pair_text(ref.fields, "year")) {
    std::string_view before_url = text.substr(0, text.find("URL:"));
    if (std::optional<std::string> year = find_first_year(before_url)) set_field(ref.fields, "year", *year);
  }
  if (medium && !medium->empty()) set_field(ref.fields, "medium", *medium);
  return ref;
}

namespace {

std::optional<std::string_view> gb_type_genus(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"A", "incollection"}, {"C", "inproceedings"}, {"D", "thesis"},  {"G", "collection"}, {"J", "article"},
      {"M", "book"},         {"N", "newspaper"},     {"P", "patent"},  {"R", "report"},     {"S", "standard"},
      {"Z", "misc"},         {"EB", "online"},       {"DB", "database"}, {"CP", "software"}};
  for (const auto& [c, genus] : kCodes)
    if (c == code) return genus;
  return std::nullopt;
}

// The text without the first occurrence of [open, close] inclusive.
std::string remove_span(std::string_view s, std::size_t open, std::size_t close) {
  return std::string(s.substr(0, open)) + std::string(s.substr(close + 1));
}

bool begins_with_four_digits(std::string_view s) { return s.size() >= 4 && all_ascii_digits(s.substr(0, 4)); }

}  // namespace

std::optional<ParsedReference> parse_gb7714_reference(std::string_view text) {
  std::size_t open = std::string_view::npos;
  std::size_t close = std::string_view::npos;
  std::string_view code;
  std::optional<std::string_view> carrier;
  std::optional<std::string_view> genus;
  for (std::size_t from = 0;;) {
    open = text.find('[', from);
    if (open == std::string_view::npos) return std::nullopt;
    close = text.find(']', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view candidate = text.substr(open + 1, close - open - 1);
    std::size_t slash = candidate.find('/');
    code = candidate.substr(0, slash);
    carrier.reset();
    if (slash != std::string_view::npos) carrier = candidate.substr(slash + 1);
    genus = gb_type_genus(code);
    if (genus && (!carrier || *carrier == "OL" || *carrier == "DK" || *carrier == "MT" || *carrier == "CD")) break;
    from = close + 1;
  }

  std::string_view before = trim(text.substr(0, open));
  std::optional<std::string_view> author;
  std::string_view title = before;
  if (std::size_t at = before.find(". ", 1); at != std::string_view::npos && !before.empty()) {
    author = trim(before.substr(0, at));
    title = trim(before.substr(at + 2));
  } else if (std::size_t dot = before.find('.', 1);
             dot != std::string_view::npos && !contains(before.substr(0, dot), " ")) {
    author = trim(before.substr(0, dot));
    title = trim(before.substr(dot + 1));
  }
  if (title.empty()) return std::nullopt;

  ParsedReference ref;
  if (author) set_field(ref.fields, "author", *author);
  set_field(ref.fields, "title", title);
  if (carrier) set_field(ref.fields, "medium", *carrier);
  ref.genus = *genus;

  std::string tail(trim(strip_leading(trim(text.substr(close + 1)), ".")));
  if (std::size_t lp = tail.find('('); lp != std::string::npos) {
    if (std::size_t rp = tail.find(')', lp + 1); rp != std::string::npos) {
      std::string_view inside = trim(std::string_view(tail).substr(lp + 1, rp - lp - 1));
      if (begins_with_four_digits(inside)) {
        set_field(ref.fields, "year", inside.substr(0, 4));
        tail = remove_span(tail, lp, rp);
      }
    }
  }
  if (std::size_t lb = tail.find('['); lb != std::string::npos) {
    if (std::size_t rb = tail.find(']', lb + 1); rb != std::string::npos) {
      std::string_view inside = trim(std::string_view(tail).substr(lb + 1, rb - lb - 1));
      if (begins_with_four_digits(inside)) {
        set_field(ref.fields, "urldate", inside);
        tail = remove_span(tail, lb, rb);
      }
    }
  }
  if (std::optional<std::string> url = find_url(tail)) {
    set_field(ref.fields, "url", *url);
    std::string cleaned;
    std::size_t from = 0;
    for (std::size_t at = tail.find(*url); at != std::string::npos; at = tail.find(*url, from)) {
      cleaned.append(tail, from, at - from);
      from = at + url->size();
    }
    cleaned.append(tail, from);
    tail = std::move(cleaned);
  }
  if (std::optional<std::string> doi = find_doi(tail)) set_field(ref.fields, "doi", *doi);
  const std::string normalized = normalize_reference_text(tail);
  std::string_view t = trim(strip_trailing(trim(normalized), "."));

  if (code == "J" || code == "N") {
    std::vector<std::string_view> pieces = split_on(t, ',');
    set_field(ref.fields, "journal", trim(pieces[0]));
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      std::string_view piece = trim(pieces[k]);
      if (!lookup_pair_text(ref.fields, "year") && find_last_year(piece) && begins_with_four_digits(piece)) {
        set_field(ref.fields, "year", piece.substr(0, 4));
        continue;
      }
      std::size_t colon = piece.find(':');
      std::string_view left = trim(piece.substr(0, colon));
      if (std::size_t lp = left.find('('); lp != std::string_view::npos) {
        set_field(ref.fields, "volume", trim(left.substr(0, lp)));
        set_field(ref.fields, "number", trim(strip_trailing(left.substr(lp + 1), ")")));
      } else if (all_ascii_digits(left)) {
        set_field(ref.fields, "volume", left);
      }
      if (colon != std::string_view::npos)
        if (std::optional<std::string> pages = normalize_pages(trim(piece.substr(colon + 1))))
          set_field(ref.fields, "pages", *pages);
    }
  } else {
    std::string_view publication = t;
    std::optional<std::string_view> date;
    if (std::size_t comma = t.rfind(','); comma != std::string_view::npos && find_last_year(t.substr(comma + 1))) {
      publication = trim(t.substr(0, comma));
      date = trim(t.substr(comma + 1));
    }
    if (std::size_t colon = publication.find(':'); colon != std::string_view::npos) {
      set_field(ref.fields, "address", trim(publication.substr(0, colon)));
      set_field(ref.fields, "publisher", trim(publication.substr(colon + 1)));
    } else if (!publication.empty() && date) {
      set_field(ref.fields, "publisher", publication);
    }
    if (date) {
      std::size_t colon = date->find(':');
      if (std::optional<std::string> year = find_last_year(date->substr(0, colon))) set_field(ref.fields, "year", *year);
      if (colon != std::string_view::npos)
        if (std::optional<std::string> pages = normalize_pages(trim(date->substr(colon + 1))))
          set_field(ref.fields, "pages", *pages);
    }
  }
  if (!lookup_pair_text(ref.fields, "year"))
    if (std::optional<std::string> year = find_last_year(text)) set_field(ref.fields, "year", *year);
  return ref;
}

}  // namespace tolvo
