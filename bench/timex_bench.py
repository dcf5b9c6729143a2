"""Times `timex` over a 100 KB text in each of its eleven languages against the peer, CPython's
`re` module finding the ISO dates and hh:mm clock times of the same text (one pass of one
pattern: the floor of any regex-based finder; timex runs some forty to sixty rule patterns and
normalises every match).

The first call in a language compiles its patterns and is shown apart; the timed runs are the
best of three. Two hostile texts follow in English: 100 KB of amounts without units and 100 KB
of blanks between number words, where every position starts a candidate match.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/timex_bench.py [kilobytes]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import json
import re
import sys
import time

import _tolvo

SAMPLES = {
    "en": "On Monday, 5 May 2025 we met at half past 11 pm; two weeks later, for a day, recently. ",
    "de": "Am nächsten Tag, heute morgen um halb drei, vor drei Wochen, am 5. Mai 2024. ",
    "fr": "Il y a trois jours, à midi moins dix, le 5 mai 2024, pendant deux semaines. ",
    "es": "Hace tres días, a las 10:30, el 5 de mayo de 2024, durante dos semanas. ",
    "it": "Tre giorni fa, alle 10:30, il 5 maggio 2024, per due settimane, dopodomani. ",
    "pt": "Há três dias, às 10:30, 5 de maio de 2024, durante duas semanas, amanhã. ",
    "ru": "Через неделю, в час ночи, 5 марта 2024 года, три дня назад, в 2024 г. ",
    "tr": "İki gün sonra, saat 10:30, 5 Mayıs 2024, geçen hafta, yarın. ",
    "ar": "بعد يومين، غداً، 5 مايو 2024، منذ ثلاثة أيام، الأسبوع الماضي. ",
    "zh": "三天前，2024年5月6日，下午3点半，下周一，两天后。",
    "ja": "3日後、2024年5月6日、午後3時半、来週の月曜日、昨日。",
}
HOSTILE = {
    "amounts": "12 ",
    "blanks": "twenty     one     hundred     ",
}
PEER = re.compile(r"\b(?:\d{4}-\d{2}-\d{2}|(?:[01]?\d|2[0-3]):[0-5]\d)\b")


def sized(sample, kilobytes):
    unit = sample.encode()
    return sample * (kilobytes * 1000 // len(unit) + 1)


def best(fn):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def row(label, lang, text):
    doc = _tolvo.loads(json.dumps({"t": text}), "json")
    query = f"/t:: | timex({lang})"
    start = time.perf_counter()
    found = doc.values(query)
    first = time.perf_counter() - start
    ours = best(lambda: doc.values(query))
    theirs = best(lambda: list(PEER.finditer(text)))
    size = len(text.encode()) / 1000
    print(f"{label:8} {size:6.0f} KB  {len(found):6} found  first {first:6.3f} s  timex {ours:6.3f} s"
          f"   python re {theirs:6.3f} s   ratio {ours / theirs:6.1f}")


def main():
    kilobytes = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    print("timex per language against one python re pattern over the same text (best of 3)")
    for lang, sample in SAMPLES.items():
        row(lang, lang, sized(sample, kilobytes))
    for label, sample in HOSTILE.items():
        row(label, "en", sized(sample, kilobytes))


if __name__ == "__main__":
    main()
