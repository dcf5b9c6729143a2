import pytest

import _tolvo


@pytest.fixture
def tex(tmp_path):
    def read(source, name="p.tex"):
        path = tmp_path / name
        path.write_bytes(source if isinstance(source, bytes) else source.encode())
        return _tolvo.open("text:" + str(path))
    return read


@pytest.mark.parametrize("source, nodes, texts", [
    ("See \\ref{sec:intro}.", ["/paragraph", "/paragraph/ref"], ["See sec:intro.", ""]),
    ("\\begin{itemize}\n\\item One\n\\item Two\n\\end{itemize}\n",
     ["/unordered-list", "/unordered-list/unordered-item[1]", "/unordered-list/unordered-item[2]"],
     ["One\nTwo", "One", "Two"]),
    ("\\begin{enumerate}\n\\item[a)] X\n\\end{enumerate}", ["/ordered-list", "/ordered-list/ordered-item"], ["X", "X"]),
    ("\\begin{quote}\nFirst.\n\nSecond.\n\\end{quote}", ["/blockquote"], ["First. Second."]),
    ("\\begin{figure}\n\\caption{C}\n\\end{figure}\nAfter", ["/paragraph"], ["After"]),
    ("\\begin{verbatim}\n  x = 1\n\\end{verbatim}", ["/verbatim"], ["  x = 1"]),
    ("Price: \\$5 and $x^2$.", ["/paragraph"], ["Price: $5 and x^2."]),
    ("Display $$a \\$ b$$ end", ["/paragraph"], ["Display a \\$ b end"]),
    ("50\\% done", ["/paragraph"], ["50% done"]),
    ("a% comment\nb", ["/paragraph"], ["ab"]),
    ("\\textbf{Bold} text", ["/paragraph"], ["Bold text"]),
    # The logos print their names.
    ("\\LaTeX{} rocks", ["/paragraph"], ["LaTeX rocks"]),
    ("How to install \\LaTeX\n\nWith \\TeX\\ and \\LaTeX.", ["/paragraph[1]", "/paragraph[2]"],
     ["How to install LaTeX", "With TeX and LaTeX."]),
    ("a~b \\ldots{} c\\\\d \\{x\\}", ["/paragraph"], ["a b ... c d {x}"]),
    ("one\n  \t\ntwo\nthree", ["/paragraph[1]", "/paragraph[2]"], ["one", "two three"]),
    ("\\verb|\\x{| and \\verb*+y+", ["/paragraph"], ["\\x{ and y"]),
    ("\\documentclass[a4]{article}\\usepackage{x}\\newcommand{\\n}[1]{N}\\newenvironment{e}{a}{b}Body",
     ["/paragraph"], ["Body"]),
    ("\\begin{itemize}\n\\item x\n\\section{S}\ny",
     ["/unordered-list", "/unordered-list/unordered-item", "/section", "/section/paragraph"],
     ["x", "x", "S\ny", "y"]),
    ("\\item alone\n\\end{itemize}after", ["/paragraph[1]", "/paragraph[2]"], ["alone", "after"]),
    ("\\begin{unknown}kept\\end{unknown}", ["/paragraph"], ["kept"]),
    ("\\title{The \\emph{Title}}\nBody", ["/paragraph[1]", "/paragraph[2]"], ["The Title", "Body"]),
    ("\\texorpdfstring{A}{B} c \\texorpdfstring{D}", ["/paragraph"], ["A c D"]),
])
def test_blocks(tex, source, nodes, texts):
    doc = tex(source)
    assert doc.nodes("//*") == nodes
    assert doc.values("//*::text") == texts


def test_section_with_label_holds_its_paragraph(tex):
    doc = tex("\\section{Intro}\\label{sec:intro} Text.\n\\subsection*{Sub \\textit{it}}More")
    assert doc.nodes("//*") == ["/section", "/section/paragraph", "/section/section", "/section/section/paragraph"]
    assert doc.values("//section::title") == ["Intro", "Sub it"]
    assert doc.values("//section::level") == [3, 4]
    assert doc.values("/section::anchor") == ["sec:intro"]
    assert doc.values("//paragraph::text") == ["Text.", "More"]


@pytest.mark.parametrize("command, level", [
    ("part", 1), ("chapter", 2), ("section", 3), ("subsection", 4), ("subsubsection", 5),
    ("paragraph", 6), ("subparagraph", 7),
])
def test_sectioning_levels(tex, command, level):
    doc = tex(f"\\begin{{itemize}}\n\\item open\n\\{command}*[toc]{{The \\emph{{Title}}}} Run-in text.\n")
    assert doc.values("//section::title") == ["The Title"]
    assert doc.values("//section::level") == [level]
    # the heading closes the list before it and holds the text after it
    assert doc.values("/section/paragraph::text") == ["Run-in text."]
    assert doc.values("/unordered-list/*::text") == ["open"]


def test_paragraph_headings_nest_under_sections(tex):
    doc = tex("\\subsubsection{Level 3}\n\\paragraph{Level 4}\nText.\n\\subparagraph{Level 5}\nMore.\n"
              "\\paragraph{Again}\n")
    assert doc.nodes("//section") == ["/section", "/section/section[1]", "/section/section[1]/section",
                                      "/section/section[2]"]
    assert doc.values("//section::title") == ["Level 3", "Level 4", "Level 5", "Again"]
    assert doc.values("/section/section[1]/section/paragraph::text") == ["More."]


@pytest.mark.parametrize("source, title", [
    ("\\section{a $x$\nb % gone\nc}", "a $x$ b c"),
    ("\\section[short]{50\\% \\textbf{bold}~tie}", "50% bold tie"),
    ("\\section{\\verb|{x}| and \\ref{r}}", "{x} and r"),
    ("\\section", ""),
    ("\\section{\\texorpdfstring{\\textbf{A} b}{A b} c}", "A b c"),
    # Math in a title stands as written, its commands too.
    ("\\section{\\texorpdfstring{$\\alpha$-decay}{alpha-decay}}", "$\\alpha$-decay"),
    ("\\section{Rate $\\mathcal{O}(n)$ and $$\\sum$$}", "Rate $\\mathcal{O}(n)$ and $$\\sum$$"),
])
def test_titles_read_as_fragments(tex, source, title):
    assert tex(source).values("/section::title") == [title]


def test_label_inside_text_is_an_anchor(tex):
    doc = tex("\\section{S}\nText \\label{here} on.")
    assert doc.values("/section::anchor") == [None]
    assert doc.nodes("//anchor") == ["/section/paragraph/anchor"]
    assert doc.values("//anchor::") == ["here"]


@pytest.mark.parametrize("source, keys, locators", [
    ("As shown \\cite[p.~4]{knuth84,lamport94}.", ["knuth84", "lamport94"], ["p. 4", "p. 4"]),
    ("\\cite[see][ch. 2]{x}", ["x"], ["ch. 2"]),
    ("\\citep[][]{a, ,b}", ["a", "b"], [None, None]),
    ("\\parencite*[~]{k}", ["k"], [None]),
])
def test_citations(tex, source, keys, locators):
    doc = tex(source)
    assert doc.values("//cit::target") == keys
    assert doc.values("//cit::locator") == locators


def test_citation_keys_stay_in_the_text(tex):
    assert tex("As shown \\cite[p.~4]{knuth84,lamport94}.").values("/paragraph::text") == ["As shown knuth84,lamport94."]
    assert tex("\\cite[p. 1]").values("//*::text") == []


def test_links(tex):
    doc = tex("See \\url{http://a.org} and \\href{http://b.org}{the site} or \\eqref{eq:1}.")
    assert doc.values("/paragraph::text") == ["See http://a.org and the site or eq:1."]
    assert doc.values("//ref::target") == ["http://a.org", "http://b.org", "eq:1"]
    assert doc.values("//ref::") == ["http://a.org", "the site", "eq:1"]


# TeX reads a line end between arguments as a blank; a blank line ends the
# paragraph, and no argument follows it.
@pytest.mark.parametrize("source, text, targets", [
    ("See \\href{https://a.org}\n  {the site} now.", ["See the site now."], ["https://a.org"]),
    ("See \\href{https://a.org}\n\n{the site} now.", ["See", "the site now."], []),
    ("\\textbf\n{Bold} and \\url\n{u}", ["Bold and u"], ["u"]),
])
def test_arguments_on_the_next_line(tex, source, text, targets):
    doc = tex(source)
    assert doc.values("/paragraph::text") == text
    assert doc.values("//ref::target") == targets


# Of a box only its content is text; a link inside a styling command keeps
# its target, as do the citations and notes there.
@pytest.mark.parametrize("source, text, targets", [
    ("\\resizebox{0.5\\textwidth}{!}{Cap} here.", ["Cap here."], []),
    ("\\scalebox{0.8}{Cap} and \\scalebox{1.2}[0.9]{Tall}", ["Cap and Tall"], []),
    ("\\adjustbox{max width=\\textwidth}{Wide}.", ["Wide."], []),
    ("\\rotatebox[origin=c]{90}{Up}", ["Up"], []),
    ("\\resizebox{\\linewidth}{!}{\\href{https://a.org}{Site}}", ["Site"], ["https://a.org"]),
    ("See \\textit{\\href{https://a.org}{the site}} and \\textbf{\\url{https://b.org}}.",
     ["See the site and https://b.org."], ["https://a.org", "https://b.org"]),
    ("\\emph{\\textbf{\\href{https://a.org}{deep}}}", ["deep"], ["https://a.org"]),
])
def test_boxes_and_styled_links(tex, source, text, targets):
    doc = tex(source)
    assert doc.values("/paragraph::text") == text
    assert doc.values("//ref::target") == targets


def test_a_note_inside_a_styling_command_is_kept(tex):
    doc = tex("A \\textbf{claim\\footnote{The source.}} stands.")
    assert doc.values("/paragraph::text") == ["A claim stands."]
    assert doc.values("/footnote/paragraph::text") == ["The source."]
    assert doc.values("/paragraph/footnote::::resolved") == [True]


def test_notes_come_at_the_end_and_resolve(tex):
    doc = tex("A\\footnote{Note \\emph{one}.} B\\endnote{E.} C\\marginpar{M}\n\nLast.")
    assert doc.nodes("//*") == [
        "/paragraph[1]", "/paragraph[1]/footnote", "/paragraph[1]/endnote", "/paragraph[1]/aside",
        "/paragraph[2]",
        "/footnote", "/footnote/paragraph", "/endnote", "/endnote/paragraph", "/aside", "/aside/paragraph"]
    assert doc.values("/paragraph::text") == ["A B C", "Last."]
    assert doc.values("/paragraph/*::") == ["Note one.", "E.", "M"]
    assert doc.values("/paragraph/*::::resolved") == [True, True, True]
    assert doc.values("/*::anchor")[2:] == ["1", "1", "1"]


# As pandoc writes a note that holds links.
PANDOC_NOTE = ("\\section{\\texorpdfstring{Cats \\& \\emph{dogs}}{Cats \\& dogs}}\\label{cats-dogs}\n\n"
               "They purr.\\footnote{See \\url{https://cats.example/purr} and\n"
               "  \\href{https://example.org/more}{more on it} \\citep[p.~2]{doe99}.} Dogs bark.\\endnote{\\url{u}}\n")


def test_links_and_citations_in_a_note_stay_in_it(tex):
    doc = tex(PANDOC_NOTE)
    assert doc.values("/section::title") == ["Cats & dogs"]
    assert doc.values("/section/paragraph::text") == ["They purr. Dogs bark."]
    assert doc.values("/footnote::text") == ["See https://cats.example/purr and more on it doe99."]
    assert doc.nodes("/footnote/paragraph/*") == ["/footnote/paragraph/ref[1]", "/footnote/paragraph/ref[2]",
                                                  "/footnote/paragraph/cit"]
    assert doc.values("/footnote//ref::target") == ["https://cats.example/purr", "https://example.org/more"]
    assert doc.values("/footnote//ref::") == ["https://cats.example/purr", "more on it"]
    assert doc.values("/footnote//cit::locator") == ["p. 2"]
    assert doc.values("/endnote//ref::target") == ["u"]
    assert doc.nodes("/section/paragraph/*") == ["/section/paragraph/footnote", "/section/paragraph/endnote"]


def test_a_note_inside_a_note_numbers_on_and_resolves(tex):
    doc = tex("a\\footnote{outer\\footnote{inner}} b\\footnote{next} \\marginpar{m\\footnote{deep}}")
    assert doc.values("/footnote::anchor") == ["1", "2", "3", "4"]
    assert doc.values("/footnote::text") == ["outer", "inner", "next", "deep"]
    assert doc.values("//footnote<deixis>::::resolved") == [True] * 4
    assert doc.values("/paragraph/footnote::") == ["outer", "next"]
    assert doc.values("/footnote[1]/paragraph/footnote::") == ["inner"]
    assert doc.values("/aside::text") == ["m"]


def test_note_texts_count_on_their_own(tex):
    doc = tex("x\\footnote{a} \\footnotemark \\footnotetext{b} \\footnotemark[7]\\sidenote{s}")
    assert doc.values("/paragraph/*::anchor") == [None] * 4
    assert doc.values("/footnote::anchor") == ["1", "1", "3"]
    assert doc.values("/footnote::text") == ["a", "b", "s"]
    assert doc.values("/paragraph/*::::resolved") == [True, False, False, True]
    assert doc.values("/footnote[3]::form") == ["margin"]


def test_notes_in_verse_number_on_from_the_text(tex):
    doc = tex("A\\footnote{before}\n\\begin{verse}b\\footnote{inside}\\end{verse}C\\footnote{after}")
    assert doc.values("/*/footnote::anchor") == [None] * 3
    assert doc.values("/footnote::anchor") == ["1", "2", "3"]
    assert doc.values("/*/footnote::") == ["before", "inside", "after"]


def test_paragraph_breaks_inside_a_note_keep_all_its_text(tex):
    doc = tex("x\\footnote{First.\\par Second.\n\nThird.}")
    assert doc.values("/footnote::text") == ["First. Second. Third."]


def test_index_marks_keep_the_raw_argument(tex):
    doc = tex("word\\index{Key!sub@\\emph{s}} more")
    assert doc.nodes("//*") == ["/paragraph", "/paragraph/index-mark"]
    assert doc.values("//*::") == ["word more", "Key!sub@\\emph{s}"]


def test_verse_stanzas_and_lines(tex):
    doc = tex("\\begin{verse}\na \\\\ b\\footnote{n}\n\nc\n\n\\\\\n\\end{verse}\nAfter")
    assert doc.nodes("/verse/*") == ["/verse/strophe[1]", "/verse/strophe[2]", "/verse/footnote"]
    assert doc.values("/verse/strophe/*::text") == ["a", "b", "c"]
    assert doc.values("/paragraph::text") == ["After"]
    assert doc.values("/footnote::text") == ["n"]
    assert doc.values("/verse/footnote::::resolved") == [True]


@pytest.mark.parametrize("source, keys, texts", [
    ("\\begin{thebibliography}{9}\n\\bibitem{k} D. Knuth.\n\\end{thebibliography}", ["k"], ["D. Knuth."]),
    ("\\bibitem{k}\\bibitem{m} M.", ["m"], ["M."]),
    ("\\bibitem[Knuth(1984)]{knuth} The Art.\n\\bibitem{b}B.", ["knuth", "b"], ["The Art.", "B."]),
])
def test_bibliography(tex, source, keys, texts):
    doc = tex(source)
    assert doc.values("//bib::anchor") == keys
    assert doc.values("//bib::") == texts


def test_citation_links_to_its_bib_entry(tex):
    doc = tex("As \\cite{k}.\n\\begin{thebibliography}{9}\\bibitem{k} Knuth.\\end{thebibliography}")
    assert doc.values("//cit::::resolved") == [True]


def test_carriage_return_line_feeds_break_paragraphs(tex):
    doc = tex("One\r\n\r\nTwo % c\r\nthree\r\n\\begin{verse}\r\na\r\n\r\nb\r\n\\end{verse}\r\n")
    assert doc.values("/paragraph::text") == ["One", "Two three"]
    assert doc.values("/verse/strophe/*::text") == ["a", "b"]


def test_bad_bytes_read_as_replacement_characters(tex):
    doc = tex(b"caf\xe9 \\textbf{\xff}\n\n\\section{\xc3}")
    assert doc.values("/paragraph::text") == ["caf\ufffd \ufffd"]
    assert doc.values("/section::title") == ["\ufffd"]


def test_extension_in_any_case_and_encoding_label(tmp_path):
    (tmp_path / "a.LaTeX").write_bytes(b"\\section{S} x")
    assert _tolvo.open("text:" + str(tmp_path / "a.LaTeX")).values("/section::title") == ["S"]
    (tmp_path / "b.tex").write_bytes("caf\u00e9".encode("latin-1"))
    doc = _tolvo.open("text:" + str(tmp_path / "b.tex") + "?encoding=latin1")
    assert doc.values("/paragraph::text") == ["caf\u00e9"]
    (tmp_path / "c.tex").write_bytes(b"\xef\xbb\xbfBOM")
    assert _tolvo.open("text:" + str(tmp_path / "c.tex")).values("/paragraph::text") == ["BOM"]


@pytest.mark.parametrize("source", [
    "\\textbf{" * 100000 + "x" + "}" * 100000,
    "\\textbf{" * 100000,
    "a\\footnote{" * 100000 + "x",
    "\\begin{verse}" * 50000 + "x",
    "a \\verb|" + "x" * 100000,
    "a $" + "x " * 100000,
    "\\begin{verbatim}" + "x\n" * 100000,
    "\\begin{figure}" + "x" * 100000,
    "\\foo[" * 100000,
    "\\begin{quote}" * 20000,
])
def test_hostile_input_reads_whole(tex, source):
    doc = tex(source)
    assert doc.nodes("^") == ["/"]
    assert isinstance(doc.values("^::text")[0], str)


def test_deep_nesting_keeps_the_innermost_text(tex):
    text = tex("\\textbf{" * 3000 + "deep" + "}" * 3000).values("/paragraph::text")[0]
    kept = text.count("\\textbf{")
    assert 0 < kept < 3000 and text == "\\textbf{" * kept + "deep" + "}" * kept
    assert tex("\\textbf{" * 900 + "deep" + "}" * 900).values("/paragraph::text") == ["deep"]


# A tabular's rows end at "\\" and its cells part at "&", but not inside braces, a nested
# environment or a comment; rules print nothing, and the row above the first rule is the header.
# Its citations and notes are the document's.
TIMINGS = r"""Before.
\begin{table*}[t]
\begin{tabular*}{\textwidth}{@{}lr@{}}
\toprule
Method & Time \\
\midrule
Ours \cite[p.~2]{own} & \multirow{2}{*}{3 s} \\ % a & b \\ in a comment
\shortstack{Two\\lines} & 4 s\footnote{Measured.} \\[2pt]
\cmidrule(lr){1-2}
\end{tabular*}
\caption{Timings}\label{tab:t}
\end{table*}
After.
"""


@pytest.mark.parametrize("source, labels, cells, cites, notes", [
    ("\\begin{tabular}{l} x & \\cite{b} \\\\ \\end{tabular}", [None, None], ["x", "b"], ["b"], []),
    ("\\begin{tabular}{|l|c|}\n\\hline\nName & Age \\\\ \\hline\nAnn & 30 \\\\\n\\multicolumn{2}{c}{none} \\\\ \\hline\n"
     "\\end{tabular}", ["Name", "Age", "Name"], ["Ann", "30", "none"], [], []),
    (TIMINGS, ["Method", "Time", "Method", "Time"], ["Ours own", "3 s", "Two lines", "4 s"], ["own"], ["Measured."]),
    # In a note, the cells are the note's text.
    ("Text.\\footnote{See \\begin{tabular}{ll} a & b \\\\ c & \\cite{k} \\end{tabular} here.}", [], [], ["k"],
     ["See a b c k here."]),
])
def test_a_tabular_is_a_table_of_its_cells(tex, source, labels, cells, cites, notes):
    doc = tex(source)
    assert doc.values("//*<cell>::title") == labels
    assert doc.values("//*<cell>::body") == cells
    assert doc.values("//cit::target") == cites
    assert doc.values("/footnote::text") == notes


def test_a_table_float_keeps_its_caption_and_the_text_around_it(tex):
    doc = tex(TIMINGS)
    assert doc.values("/paragraph::text") == ["Before.", "Timings", "After."]
    assert doc.values("//cit::locator") == ["p. 2"]
    assert doc.values("//anchor::anchor") == ["tab:t"]
