"""Sorting under a locale compared with ICU's collators (python3-icu) at the level `sort`
compares, letters and accents: for every pair of words of a locale's list the two agree, except
the pairs listed with their reason, each a divergence the README or the tailoring's own notes
give."""
import itertools
import json
import pathlib
import subprocess
import sys
import unicodedata

import icu
import pytest

import _tolvo

SCRIPT = pathlib.Path(__file__).resolve().parent.parent.parent / "scripts" / "gen_sertalo_data.py"

HAN = "Han characters sort by code point"
HANGUL = "Hangul syllables sort by code point among the Han characters"
CJK = {"一月", "漢字", "中国", "㐀字", "㐂", "東京", "鳥取", "𩸽", "ひらがな", "カタカナ"}

# locale, words, and the pairs ordered otherwise than by ICU: (words, other words, reason), the
# reason HAN, HANGUL or a note of the tailoring: its kind and a text of its pattern or examples.
ROWS = [
    ("de", ["Apfel", "Äpfel", "Ärger", "Arg", "Bär", "Zucker", "Öl", "Ofen", "Übel", "Ufer", "Straße",
            "Strasse", "éclair", "Eclair", "côte", "coté", "1000", "99", "x-ray", "xray", "Ωmega", "Яблоко",
            "한국", "가나", *sorted(CJK)],
     # Han of the supplementary planes ("𩸽") follows the syllables in both orders.
     [({"한국", "가나"}, CJK - {"𩸽"}, HANGUL), ({"㐀字", "㐂"}, {"一月"}, HAN), ({"𩸽"}, {"鳥取"}, HAN)]),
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
]


@pytest.fixture(scope="module")
def notes(tmp_path_factory):
    """Each locale's divergence notes, from a run of the generator that made the embedded data."""
    out = tmp_path_factory.mktemp("sertalo")
    subprocess.run([sys.executable, str(SCRIPT), str(out)], check=True)
    found = {}
    for path in out.glob("*.json"):
        tailoring = json.loads(path.read_text(encoding="utf-8"))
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
