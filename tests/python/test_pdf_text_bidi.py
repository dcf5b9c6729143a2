# Right-to-left lines of PDF text, whose glyphs stand in the order they are
# drawn, read back in the order they were typed. fribidi, a second
# implementation of the bidirectional algorithm, lays each typed line out;
# the page draws that layout, and the reader must give back a line that
# lays out as drawn.
import random
import shutil
import subprocess

import pytest

import _tolvo
from pdf_text_kit import glyph_font_pdf

FRIBIDI = shutil.which("fribidi")
# The bracket pairs the generated lines use, drawn mirrored on a right-to-left level.
MIRRORED = dict(zip("()[]{}«»", ")(][}{»«"))

HEBREW = ["ספר", "שלום", "עולם", "תוכנה", "מחשב", "גרסה", "קובץ"]
ARABIC = ["مرحبا", "بالعالم", "تحسين", "بلغة", "و", "البرمجة", "كتاب"]
PERSIAN = ["سلام", "کتاب", "برنامه", "نویسی", "زبان", "یک", "گزارش"]
LATIN = ["R", "Python", "x", "C++", "API", "version", "HTML5", "v2.0", "the", "file"]
NUMBERS = ["5", "123", "3.14", "2024", "10%", "1,000", "٣٤", "۱۲", "$20", "#7", "-4"]
PUNCTUATION = [".", ",", ":", "!", "?", "،", "؟", ";", " -"]


def read_lines(tmp_path, rows):
    path = tmp_path / "bidi.pdf"
    path.write_bytes(glyph_font_pdf(*rows))
    return _tolvo.open("text:" + str(path)).values("/page/line::text")


def drawn(typed, base):
    """How fribidi lays each typed line out at the base direction ("rtl" or "ltr"), left to right,
    with each character on a right-to-left level mirrored. Its positions and levels are taken
    rather than its text, which also shapes Arabic into presentation forms."""
    assert FRIBIDI is not None, "fribidi is needed (scripts/install-deps.sh installs libfribidi-bin)"
    done = subprocess.run([FRIBIDI, "--nopad", "--nobreak", "--novisual", "--vtol", "--levels", "--" + base],
                          input="\n".join(typed) + "\n", capture_output=True, text=True, check=True)
    rows = done.stdout.splitlines()
    out = []
    for k, line in enumerate(typed):
        order = [int(x) for x in rows[2 * k].split()]
        levels = [int(x) for x in rows[2 * k + 1].split()]
        out.append("".join(MIRRORED.get(line[j], line[j]) if levels[j] % 2 else line[j] for j in order))
    return out


def test_right_to_left_lines_read_in_logical_order(tmp_path):
    assert read_lines(tmp_path, [
        "ملاعلاب ابحرم",              # an Arabic line, drawn from its last letter to its first
        "انه 123 ددعلا",              # with a number, which reads left to right within it
        "ملاعلاب Hello World ابحرم",  # with Latin words
        "Page 2 םולש",               # a left-to-right line ending in a Hebrew word
        "Plain text"]) == [
        "مرحبا بالعالم", "العدد 123 هنا", "مرحبا Hello World بالعالم", "Page 2 שלום", "Plain text"]


@pytest.mark.parametrize("typed, base", [
    ("ספר (x) 5", "rtl"),
    ("تحسين البرمجة بلغة R و Python", "rtl"),
    ("פרק [Python 3] עמוד 12", "rtl"),
    ("גרסה 2.0 של Python (חדשה) יצאה.", "rtl"),
    ("العدد 5 (خمسة) Python 3.11", "rtl"),
    ("مكتبة (NumPy) للحساب 3 مرات", "rtl"),
    ("کتاب «HTML5 و CSS» در ۱۲ فصل", "rtl"),
    ("برنامه [R] نسخه ۴؟", "rtl"),
    ("the word שלום (peace) is here", "ltr"),
])
def test_mixed_lines_read_as_typed(tmp_path, typed, base):
    assert read_lines(tmp_path, drawn([typed], base)) == [typed]


def generated(rnd, scripts, ends):
    """A line of words of the scripts mixed with Latin words, numbers, bracketed words and
    punctuation, starting and ending with a word from `ends` (and maybe a full stop: a line
    whose outermost letters read one way reads that way)."""
    def word():
        roll = rnd.random()
        if roll < 0.4:
            return rnd.choice(scripts)
        if roll < 0.6:
            return rnd.choice(LATIN)
        if roll < 0.75:
            return rnd.choice(NUMBERS)
        if roll < 0.88:
            opening = rnd.choice("([{«")
            return opening + " ".join(word() for _ in range(rnd.randint(1, 2))) + MIRRORED[opening]
        return rnd.choice(scripts) + rnd.choice(PUNCTUATION)
    middle = [word() for _ in range(rnd.randint(1, 6))]
    line = " ".join([rnd.choice(ends)] + middle + [rnd.choice(ends)])
    return line + (rnd.choice(".!?") if rnd.random() < 0.3 else "")


@pytest.mark.parametrize("base", ["rtl", "ltr"])
def test_generated_lines_lay_out_as_drawn(tmp_path, base):
    rnd = random.Random(1071 if base == "rtl" else 2203)
    typed = []
    for _ in range(150):
        scripts = rnd.choice([HEBREW, ARABIC, PERSIAN])
        typed.append(generated(rnd, scripts, scripts if base == "rtl" else ["the", "file", "Python", "version"]))
    shown = drawn(typed, base)
    read = read_lines(tmp_path, shown)
    assert len(read) == len(typed)
    # Lines that lay out alike cannot be told apart from the page: what is
    # asked is a reading the algorithm lays out as drawn, and for most lines
    # that is the typed one itself.
    laid_out = drawn(read, base)
    assert [(t, s, r) for t, s, r, back in zip(typed, shown, read, laid_out) if back != s] == []
    assert sum(r == t for r, t in zip(read, typed)) > len(typed) * 3 // 4
