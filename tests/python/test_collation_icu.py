"""Sorting under a locale compared with ICU's collators (python3-icu) at the level `sort`
compares, letters and accents: for every pair of words of a locale's list the two agree, except
the pairs listed with their reason, each a divergence the README or the tailoring's own notes
give.  Then, for every locale `sort` accepts, its exemplar letters and a few hundred words made
of them sort as ICU sorts them, but for the pairs a divergence note of its tailoring names and
the few changes of the next CLDR version that ICU carries."""
import itertools
import json
import pathlib
import random
import re
import tempfile
import unicodedata
import xml.etree.ElementTree as ET

import icu
import pytest

import _tolvo
from collation_kit import built_or_generated

HAN = "Han characters sort by block and code point (the implicit weights), not by radical and stroke"
HANGUL = "Hangul syllables sort by code point after the Han characters"
CJK = {"一月", "漢字", "中国", "㐀字", "㐂", "東京", "鳥取", "𩸽", "ひらがな", "カタカナ"}

# locale, words, and the pairs ordered otherwise than by ICU: (words, other words, reason), the
# reason HAN, HANGUL or a note of the tailoring: its kind and a text of its pattern or examples.
ROWS = [
    ("de", ["Apfel", "Äpfel", "Ärger", "Arg", "Bär", "Zucker", "Öl", "Ofen", "Übel", "Ufer", "Straße",
            "Strasse", "éclair", "Eclair", "côte", "coté", "1000", "99", "x-ray", "xray", "Ωmega", "Яблоко",
            "한국", "가나", *sorted(CJK)],
     # ICU orders Han by radical and stroke: Extension A's "㐀" and "㐂" among the core ideographs,
     # "𩸽" (Extension B, the fish radical) before "鳥" (the bird radical).
     [({"한국", "가나"}, CJK, HANGUL), ({"㐀字", "㐂"}, {"中国", "東京", "漢字", "鳥取"}, HAN),
      ({"𩸽"}, {"鳥取"}, HAN)]),
    ("sv", ["vals", "ved", "vinter", "waffla", "wok", "xylofon", "yxa", "über", "yngling", "zebra", "åska",
            "ära", "ærlig", "öl", "ødla", "ôde", "Åsa", "Ängel", "ǟr", "ǻr", "ȫl", "tand", "þorn", "Đuro", "dag",
            "ðet", "eld"],
     [({"þorn"}, {"vals", "ved", "vinter", "waffla", "wok", "xylofon", "yxa", "über", "yngling", "zebra"},
       ("expansion-flattening", "þ"))]),
    ("da", ["aber", "år", "æble", "ære", "øl", "ødelagt", "zebra", "ǻr", "ǿl", "ǽr", "ydre", "üb", "væg", "wok",
            "Ålborg", "Aarhus"],
     [({"Aarhus"}, {"aber", "år", "æble", "ære", "øl", "ødelagt", "zebra", "ǻr", "ǿl", "ǽr", "ydre", "üb", "væg",
                    "wok", "Ålborg"}, ("digraph-overlap", "aa"))]),
    ("tr", ["ılık", "Irmak", "ışık", "îman", "Îsa", "inek", "İstanbul", "ımsı", "çay", "cam", "dağ", "gece",
            "göl", "ğa", "oda", "ödev", "şeker", "su", "uçak", "üzüm", "ǘr", "zil", "hız", "jale"], []),
    ("cs", ["cena", "čas", "chata", "hrad", "ihned", "CHATA", "řeka", "ruka", "šest", "sova", "žena", "zima",
            "ďábel", "dub", "ťava", "tam", "ůl", "úl", "uši", "ṧa", "scholar"], []),
    ("pl", ["ala", "ąkać", "być", "ćma", "cel", "ęka", "ekran", "łza", "lato", "ńa", "nos", "ósmy", "osa",
            "śnieg", "sad", "źle", "żaba", "zima", "ṥa"], []),
    ("hu", ["cukor", "csak", "cső", "dzéta", "dzsungel", "gyár", "gomb", "lyuk", "láb", "nyár", "nap", "ősz",
            "öt", "olló", "szó", "sző", "sas", "tyúk", "tó", "zsák", "zúg", "zab", "ül", "űr", "ut", "ǖr",
            "meccs", "mecset"],
     [({"zsák"}, {"zúg"}, ("digraph-overlap", "zs")), ({"ǖr"}, {"űr"}, ("tie-accent", "ǖ"))]),
    ("hr", ["čaj", "ćup", "cura", "dže", "džep", "đak", "dan", "ljubav", "lav", "njiva", "nos", "šuma", "sat",
            "žena", "zec", "ṧa", "Ljubljana"], []),
    ("es", ["ñu", "nube", "oso", "llama", "luz", "chico", "cosa", "ñandú", "nácar", "niño"], []),
    ("vi", ["ăn", "an", "ấm", "âm", "ba", "đi", "dê", "êm", "en", "ơn", "ôm", "ốm", "om", "ưa", "ứng", "uống",
            "ừ", "ầu", "ắt", "ờ", "ợ"], []),
    ("ro", ["acum", "ăla", "âine", "înger", "iarbă", "șase", "sat", "țară", "tată", "ấu", "ắt", "zăpadă"], []),
    ("ru", ["ёж", "ель", "еда", "жук", "йод", "игла", "юла", "яма", "щука", "шар", "zebra", "ѐ"], []),
    # Letters placed just before a letter of the root, right after the one before it.
    ("lv", ["nauda", "ņemt", "ģimene", "gads", "egle", "čaula", "cena", "dusmas"], []),
    ("mt", ["dar", "ġobon", "gazzetta", "fenek", "ħobż", "hena", "iva", "żiemel", "zokk"], []),
    ("dsb", ["łuka", "kniga", "lipa", "jo"], []),
    ("hsb", ["łuka", "kniga", "lipa", "jo", "chěža", "hora", "ilk"], []),
    ("is", ["epli", "él", "fara", "ás", "bær", "æfing", "öl", "zebra"], []),
    ("az", ["ot", "qız", "pul", "kənd", "ılıq", "inək", "xalq", "hava"], []),
    ("et", ["tuba", "uba", "õun", "vesi", "xenon", "šokk", "zoo", "žürii", "säär"], []),
    ("sq", ["gjak", "gur", "hapur", "dhe", "dorë", "ëndërr"], []),
    ("yi", ["תּאָג", "תאַט", "כּאַלט", "כאַפּ", "יאָר", "למד", "כ", "כּ", "ת", "תּ"], []),
    # Vowels first in Hawaiian, and the okina after w.
    ("haw", ["ʻāina", "wai", "ele", "baka", "inu", "ola", "ua", "keiki"], []),
    # Norwegian through its parent locale.
    ("nb", ["ål", "zebra", "ære", "øl", "ost", "abbor"], []),
    ("nn", ["ål", "zebra", "ære", "øl", "ost", "abbor"], []),
]


def generate():
    """The tailoring files of a run of the generator that made the embedded data, by name, and
    the registry it wrote: tag to file name, "" for the root, "!" for a refused locale."""
    with tempfile.TemporaryDirectory() as out:
        folder = built_or_generated(pathlib.Path(out))
        files = {p.name: p.read_text(encoding="utf-8") for p in folder.iterdir() if p.suffix in (".json", ".txt")}
        rows = re.findall(r'\{"([^"]*)", "([^"]*)"\},', (folder / "embedded.cpp").read_text(encoding="utf-8"))
    return files, dict(rows)


MADE, REGISTRY = generate()


@pytest.fixture(scope="module")
def notes():
    """Each locale's divergence notes."""
    found = {}
    for name, text in MADE.items():
        if name.endswith(".json"):
            tailoring = json.loads(text)
            for tag in [tailoring["locale"], *tailoring.get("aliases", [])]:
                found[tag] = tailoring.get("divergences", [])
    return found


def our_order(locale, words):
    """Three-way comparison as `sort(locale)` orders: the sort is stable, so two words it holds
    equal keep their input order both ways round."""
    def positions(ws):
        doc = json.dumps({"w": ws}, ensure_ascii=False)
        return {w: i for i, w in enumerate(_tolvo.run(f"/w/*:: @| sort({locale})", doc, "json"))}
    forward, backward = positions(words), positions(words[::-1])

    def compare(a, b):
        before = (forward[a] < forward[b], backward[a] < backward[b])
        return -1 if all(before) else 1 if not any(before) else 0
    return compare


def has_script(word, name):
    return any(unicodedata.name(c, "").startswith(name) for c in word)


def reason_holds(reason, pair, notes):
    if reason == HAN:
        return any(has_script(w, "CJK UNIFIED IDEOGRAPH") for w in pair)
    if reason == HANGUL:
        return any(has_script(w, "HANGUL SYLLABLE") for w in pair)
    kind, text = reason
    return any(n["kind"] == kind and (text in n["pattern"] or text in n["examples"]) for n in notes)


@pytest.mark.parametrize("locale, words, expected", ROWS, ids=[row[0] for row in ROWS])
def test_orders_agree_with_icu_but_for_the_documented_divergences(notes, locale, words, expected):
    assert len(set(words)) == len(words)
    peer = icu.Collator.createInstance(icu.Locale(locale))
    peer.setStrength(icu.Collator.SECONDARY)
    ours = our_order(locale, words)
    differing = sorted(sorted(pair) for pair in itertools.combinations(words, 2)
                       if ours(*pair) != max(-1, min(1, peer.compare(*pair))))
    listed = sorted(sorted(pair) for side, other, _ in expected for pair in itertools.product(side, other))
    assert differing == listed
    for side, other, reason in expected:
        for pair in itertools.product(side, other):
            assert reason_holds(reason, pair, notes.get(locale, [])), (pair, reason)


# ---------------------------------------------------------------- every locale, its own letters

CLDR = pathlib.Path("/usr/share/unicode/cldr/common")


# Tags that sort as the root though CLDR gives them an order of their own that is not built, with
# why ICU is no peer for their letters: Traditional Chinese, all Han, is ordered by stroke count in
# CLDR, and the root's Han order here is that of the implicit weights (HAN), not ICU's.
NOT_COMPARED = {"zh-Hant": "stroke order is not built; its Han letters sort as the root's"}

# Every tag `sort` accepts: the tailorings, their aliases and the tags that sort as the root.
ACCEPTED = sorted(tag for tag, target in REGISTRY.items() if target != "!" and tag not in NOT_COMPARED)

# Tags whose letters CLDR files under another name.  A tag CLDR gives no letters for is tried on
# the members of its tailoring's alphabet, or on the English letters when it sorts as the root.
EXEMPLARS_OF = {"sh": "sr_Latn", "ru-x-icu": "ru", "lij": "en", "st": "en"}

# What ICU sorts otherwise only because it carries the next CLDR version: (locale, a text found
# in one word of every such pair, reason).
CLDR_CHANGES = [
    ("hy", "և", "the ligature ech-yiwn sorts as ե and ւ from CLDR 42 on, before as a letter after ք"),
]


def parent_locales():
    root = ET.parse(CLDR / "supplemental" / "supplementalData.xml").getroot()
    return {tag: pl.get("parent") for pl in root.iter("parentLocale") for tag in pl.get("locales").split()}


PARENTS = parent_locales()


def exemplar_letters(locale):
    """The locale's standard and auxiliary exemplar letters from CLDR, found through its parent
    locales as CLDR finds them, each in lower case, upper case and title case."""
    name = EXEMPLARS_OF.get(locale, locale).replace("-", "_")
    found = []
    while name and name != "root" and not found:
        path = CLDR / "main" / (name + ".xml")
        if path.exists():
            for node in ET.parse(path).getroot().iter("exemplarCharacters"):
                if node.get("type") in (None, "auxiliary") and node.get("alt") is None:
                    found += list(icu.UnicodeSet(node.text))
        name = PARENTS.get(name) or name.rpartition("_")[0]
    if not found:
        found = alphabet_of(locale)
    letters = []
    for text in found:
        for form in (text, text.upper(), text[:1].upper() + text[1:]):
            if form not in letters:
                letters.append(form)
    return letters


def alphabet_of(locale):
    """The members of the alphabet of the tailoring `locale` sorts by."""
    target = REGISTRY.get(locale, "")
    if target.endswith(".json"):
        return [m for bucket in json.loads(MADE[target])["alphabet"] for m in ([bucket] if isinstance(bucket, str) else bucket)]
    if target.endswith(".txt"):
        return [c for line in MADE[target].splitlines() if line and not line.startswith("#") for c in line]
    return []


def words_of(locale, letters, count=300):
    """Words of two to four of the locale's letters, the same ones every run, each beginning
    with a letter rather than a mark or a format character."""
    rng = random.Random(locale)
    lower = sorted({t for t in letters if t == t.lower()}) or letters
    starts = [t for t in lower if unicodedata.category(t[0]).startswith("L")] or lower
    out = []
    while len(out) < count:
        word = rng.choice(starts) + "".join(rng.choice(lower) for _ in range(rng.randint(1, 3)))
        if rng.random() < 0.2:
            word = word[:1].upper() + word[1:]
        # Composed and in canonical order, as text mostly comes: the comparison does not
        # normalise, ICU does.
        word = unicodedata.normalize("NFC", word)
        if word not in out and word not in letters:
            out.append(word)
    return out


def tailoring_of(locale):
    """The tier and divergence notes of the tailoring `locale` sorts by; the root has none."""
    target = REGISTRY[locale]
    if target.endswith(".json"):
        doc = json.loads(MADE[target])
        return doc["tier"], doc.get("divergences", [])
    if target.endswith(".txt"):
        return [line.split()[2] for line in MADE[target].splitlines() if line.startswith("#! tier ")][0], []
    return "perfect", []


def named_by(note, pair, peer_primary):
    """A note names a pair when one of its examples, or its digraph, is written in either word.
    Rules CLDR only proposes, which ICU does not follow, name every pair; a secondary order
    read backwards names the pairs that differ in their accents only."""
    if note["kind"] == "proposed-rules":
        return True
    if note["kind"] == "setting" and "backwards" in note["pattern"]:
        return peer_primary.compare(*pair) == 0
    texts = [*note.get("examples", []), *([note["digraph"]] if "digraph" in note else [])]
    words = [unicodedata.normalize("NFD", w).lower() for w in pair]
    return any(t and unicodedata.normalize("NFD", t).lower() in w for t in texts for w in words)


@pytest.mark.parametrize("locale", ACCEPTED)
def test_exemplar_letters_and_words_sort_as_icu_sorts_them(locale):
    letters = exemplar_letters(locale)
    assert letters, f"CLDR gives no exemplar letters for {locale}"
    words = letters + words_of(locale, letters)
    peer = icu.Collator.createInstance(icu.Locale.forLanguageTag(locale))
    peer.setStrength(icu.Collator.SECONDARY)
    peer_primary = icu.Collator.createInstance(icu.Locale.forLanguageTag(locale))
    peer_primary.setStrength(icu.Collator.PRIMARY)
    ours = our_order(f'"{locale}"', words)
    differing = [pair for pair in itertools.combinations(words, 2)
                 if ours(*pair) != max(-1, min(1, peer.compare(*pair)))]
    changes = [(text, reason) for tag, text, reason in CLDR_CHANGES if tag == locale]
    tier, notes = tailoring_of(locale)
    unexplained = [pair for pair in differing
                   if not any(text in w for text, _ in changes for w in pair)
                   and not any(named_by(n, pair, peer_primary) for n in notes)]
    assert unexplained == [], (tier, unexplained[:20])
    # A tailoring rated perfect declares nothing, and every version change listed is seen.
    assert (tier == "perfect") == (notes == [])
    for text, reason in changes:
        assert any(text in w for pair in differing for w in pair), (text, reason)
