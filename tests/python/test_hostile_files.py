# Small hostile files, made by the generators below, each read in a child process under an
# address-space and a processor-time limit: the call answers or fails with the expected words
# within its limits, or the row fails.
import os

import pytest

from hostile_kit import Row, check

CONLLU = "# sent_id = 1\n1\tSecret\tsecret\tNOUN\t_\t_\t0\troot\t_\t_\n\n"


def shelf(folder, link, name="link"):
    """A folder holding one Markdown file and a symbolic link to `link`."""
    (folder / "shelf").mkdir()
    (folder / "shelf" / "a.md").write_text("# Title\n\nHello world.\n")
    os.symlink(link, folder / "shelf" / name)
    return str(folder / "shelf")


def shelf_linking_out(folder):
    (folder / "outside").mkdir()
    (folder / "outside" / "secret.conllu").write_text(CONLLU)
    return shelf(folder, folder / "outside")


def shelf_linking_a_file_out(folder):
    (folder / "secret.conllu").write_text(CONLLU)
    return shelf(folder, folder / "secret.conllu", "b.conllu")


FOLDER_WALKS = [
    Row("text: over a link to the root of the machine", lambda f: shelf(f, "/"),
        "_tolvo.open('text:' + target).nodes('/*')", "['{target}/a.md', '{target}/link']"),
    Row("corpus: over a link to the root of the machine", lambda f: shelf(f, "/"),
        "_tolvo.open('corpus:' + target).nodes('/*')", "['{target}/a.md', '{target}/link']"),
    Row("corpus: over a link to a folder of CoNLL-U outside", shelf_linking_out,
        "_tolvo.open('corpus:' + target).nodes('/*')", "['{target}/a.md', '{target}/link']"),
    Row("corpus: over a link to a CoNLL-U file outside", shelf_linking_a_file_out,
        "_tolvo.open('corpus:' + target).nodes('/*')", "['{target}/a.md', '{target}/b.conllu']"),
    Row("web: over a link to the root of the machine", lambda f: shelf(f, "/"),
        "_tolvo.open('web:' + target).values('//* @| count')", "[5]"),
]

ROWS = FOLDER_WALKS


@pytest.mark.parametrize("row", ROWS, ids=[row.label for row in ROWS])
def test_hostile_file(row, tmp_path):
    check(row, tmp_path)
