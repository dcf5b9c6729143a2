# Small hostile files, made by the generators below, each read in a child process under an
# address-space and a processor-time limit: the call answers or fails with the expected words
# within its limits, or the row fails.
import bz2
import gzip
import io
import lzma
import os
import subprocess
import tarfile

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


def written(name, content):
    """A generator writing the bytes `content()` makes to a file of the name."""
    def make(folder):
        path = folder / name
        path.write_bytes(content())
        return str(path)
    return make


def small_tar():
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w") as tar:
        info = tarfile.TarInfo("a.txt")
        info.size = 6
        tar.addfile(info, io.BytesIO(b"hello\n"))
    return out.getvalue()


def zstd(data):
    return subprocess.run(["zstd", "-c"], input=data, capture_output=True, check=True).stdout


def truncated(name, compress, keep):
    """The small tar compressed and cut to `keep(length)` bytes."""
    def content():
        packed = compress(small_tar())
        return packed[:keep(len(packed))]
    return Row(f"{name} cut to {keep.__doc__}", written("cut." + name, content),
               "_tolvo.open(target).nodes('//*')", "ValueError: opening archive: archive: truncated ")


def at(n):
    def keep(length):
        return n
    keep.__doc__ = f"{n} bytes"
    return keep


def short_by(n):
    def keep(length):
        return length - n
    keep.__doc__ = f"{n} bytes short"
    return keep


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

TRUNCATED_STREAMS = [
    truncated("tar.gz", gzip.compress, at(54)),
    truncated("tar.gz", gzip.compress, at(70)),
    # Every member whole: only the gzip trailer (its checksum and length) is missing.
    truncated("tar.gz", gzip.compress, short_by(8)),
    truncated("tar.gz", gzip.compress, short_by(1)),
    truncated("tar.xz", lzma.compress, at(10)),
    truncated("tar.xz", lzma.compress, short_by(1)),
    truncated("tar.bz2", bz2.compress, short_by(1)),
    truncated("tar.zst", zstd, short_by(1)),
]

ROWS = FOLDER_WALKS + TRUNCATED_STREAMS


@pytest.mark.parametrize("row", ROWS, ids=[row.label for row in ROWS])
def test_hostile_file(row, tmp_path):
    check(row, tmp_path)
