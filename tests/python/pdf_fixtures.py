# The PDF documents that the text tests compare with pdftotext, and that
# bench/pdf_text_bench.py measures: made by pdflatex in Type 1 fonts, or
# written by hand where a font form needs it. Each maker writes the file
# into a folder and returns its path.
import os
import shutil
import subprocess

from pdf_text_kit import WIDE_HELVETICA, page_id, stream, text_pdf

PDFLATEX = shutil.which("pdflatex")

# Without a ToUnicode map: the fonts' encodings alone tell the text.
NO_MAP = r"\pdfgentounicode=0" "\n"

ACCENTS_BODY = r"""
Un café naïve, la Einführung und die Größe: ``quoted'' and `single' words.

Ligatures: misfits, fluffy, office, affluent, afflict, difficult, waffle.

Dashes -- between -- and --- the em dash; accents \`a, \^etre, gar\c{c}on, \"ubel, \~n.
"""


def words(count, seed):
    """Plain words, always the same for a seed."""
    vocabulary = ("alpha beta gamma delta column reader order page line text word glyph font "
                  "measure margin gutter balance figure table section paper").split()
    out = []
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) % 2147483648
        out.append(vocabulary[state % len(vocabulary)])
    return " ".join(out)


def latex(body, preamble="", options=""):
    return ("\\documentclass[%s]{article}\n%s\\pagestyle{empty}\n\\begin{document}\n%s\n\\end{document}\n"
            % (options, preamble, body))


LATEX_DOCUMENTS = {
    # T1 encoding: accented letters and quotes are glyphs of their own,
    # named through /Differences.
    "t1_accents": NO_MAP + latex(ACCENTS_BODY, "\\usepackage[utf8]{inputenc}\n\\usepackage[T1]{fontenc}\n"
                                               "\\usepackage{lmodern}\n"),
    # OT1: the fonts' built-in encodings, accents set over their letters.
    "ot1_accents": NO_MAP + latex(ACCENTS_BODY.replace("é", "\\'e").replace("ï", "\\\"\\i{}")
                                  .replace("ü", "\\\"u").replace("ö", "\\\"o").replace("ß", "\\ss{}")),
    # The same through the ToUnicode maps pdfTeX writes.
    "ot1_mapped": latex(ACCENTS_BODY.replace("é", "\\'e").replace("ï", "\\\"\\i{}")
                        .replace("ü", "\\\"u").replace("ö", "\\\"o").replace("ß", "\\ss{}")),
    # Two columns under a title that spans both, with a heading and a
    # bookmark in each part.
    "two_columns": NO_MAP + latex(
        "\\title{A Paper Across Both Columns}\\author{Some Writer}\\date{}\\maketitle\n" +
        "".join("%s\n\n\\section*{Part %d}\\addcontentsline{toc}{section}{Part %d}\n%s\n\n"
                % (words(150, k), k, k, words(150, 20 + k)) for k in range(1, 5)),
        "\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n\\usepackage{hyperref}\n"
        "\\setlength{\\columnsep}{24pt}\n", "twocolumn"),
    # One column with hyphenated line ends: read as they stand.
    "one_column": NO_MAP + latex(
        "".join("\\section*{Chapter %d}\n%s\n\n" % (k, words(220, 40 + k) + " extraordinarily incomprehensibilities")
                for k in range(1, 3)), "\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n"),
}


def pdflatex(folder, name):
    source = folder / (name + ".tex")
    source.write_text(LATEX_DOCUMENTS[name], encoding="utf-8")
    # pdflatex is a tool of the tests, not code under test: under the sanitizer
    # run it must not inherit the preloaded runtime, which reports its own faults.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    for _ in range(2):  # the second run writes the bookmarks
        subprocess.run([PDFLATEX, "-interaction=nonstopmode", "-halt-on-error", source.name], cwd=folder,
                       check=True, capture_output=True, env=env)
    return folder / (name + ".pdf")


def write(folder, name, data):
    path = folder / (name + ".pdf")
    path.write_bytes(data)
    return path


def wide(extra):
    """Helvetica with every code 500 thousandths wide and the given entries."""
    return WIDE_HELVETICA.replace(b"/FirstChar 32 /Widths [" + b" 500" * 95 + b"]",
                                  b"/FirstChar 0 /Widths [" + b" 500" * 256 + b"]")[:-2] + b" " + extra + b" >>"


def rows(*texts, size=12, top=700):
    return b"".join(b"BT /F1 %d Tf 72 %d Td (%s) Tj ET\n" % (size, top - 16 * k, t) for k, t in enumerate(texts))


HAND_WRITTEN = {
    # WinAnsi bytes and no ToUnicode map.
    "win_ansi": lambda: text_pdf([rows(b"caf\xe9 na\xefve Einf\xfchrung", b"\x93quoted\x94 \x91single\x92 \x96 \x97",
                                       b"\xa9 \x80 \xbd \xdf")],
                                 font=wide(b"/Encoding /WinAnsiEncoding")),
    # A ToUnicode map whose range lists its texts, one a ligature.
    "bfrange_array": lambda: text_pdf(
        [rows(b"\x01\x02\x03 \x04\x05", b"\x06\x07\x08")],
        font=wide(b"/ToUnicode %d 0 R" % page_id(1)),
        extra=[stream(b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                      b"1 begincodespacerange <00> <FF> endcodespacerange\n"
                      b"2 beginbfrange\n<01> <05> [<0048> <0069> <0021> <00660069> <006E0064>]\n"
                      b"<06> <08> [<00E9> <0074> <00E9>]\nendbfrange\n"
                      b"1 beginbfchar <20> <0020> endbfchar\nendcmap end end")]),
    # A span of glyphs whose replacement text is what they mean.
    "actual_text": lambda: text_pdf(
        [b"BT /F1 12 Tf 72 700 Td (The sum ) Tj /Span << /ActualText <FEFF2211> >> BDC (S) Tj EMC "
         b"( is over ) Tj /Span << /ActualText (n terms) >> BDC (\x01\x02) Tj EMC (.) Tj ET"],
        font=wide(b"/ToUnicode %d 0 R" % page_id(1)),
        extra=[stream(b"begincmap 2 beginbfchar <01> <E000> <02> <E001> endbfchar endcmap")]),
    # Accents shown in pieces of their own after their letters, stepped back
    # over them and raised a little, as TeX sets them.
    "accent_pieces": lambda: text_pdf(
        [b"BT /F1 10 Tf 72 700 Td (prote) Tj 20 0.4 Td <B4> Tj 5 -0.4 Td (ge) Tj 5 0.4 Td <B4> Tj "
         b"5 -0.4 Td (s and more) Tj ET"],
        font=wide(b"/Encoding /WinAnsiEncoding")),
    # A Type 3 font: glyphs drawn by procedures, named through /Differences,
    # widths in its own glyph space.
    "type3": lambda: text_pdf(
        [rows(b"\x01\x02\x03\x04\x08\x05\x02\x06\x06\x07")],
        font=b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.01 0 0 0.01 0 0] "
             b"/CharProcs << /square %d 0 R >> /Resources << >> "
             b"/Encoding << /Type /Encoding /Differences [1 /T /y /p /e 5 /g /l /h /space] >> "
             b"/FirstChar 1 /LastChar 8 /Widths [50 50 50 50 50 50 50 50] >>" % page_id(1),
        extra=[stream(b"50 0 0 0 10 10 d1 0 0 10 10 re f")]),
}


def hand_written(folder, name):
    return write(folder, name, HAND_WRITTEN[name]())


def all_fixtures(folder):
    """Every fixture, by name; the LaTeX ones only where pdflatex is installed."""
    made = {name: hand_written(folder, name) for name in HAND_WRITTEN}
    if PDFLATEX:
        made.update({name: pdflatex(folder, name) for name in LATEX_DOCUMENTS})
    return made
