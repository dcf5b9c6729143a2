# Small hostile files, made by the generators below, each read in a child process under an
# address-space and a processor-time limit: the call answers or fails with the expected words
# within its limits, or the row fails.
import bz2
import gzip
import io
import lzma
import os
import struct
import subprocess
import tarfile
import zipfile
import zlib

import pytest

import officegen
from archive_kit import zip_bytes
from hostile_kit import Row, check
from test_epub import epub, xhtml
from test_odt import odt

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


MIB = 1 << 20


def zeros_zip(path, mebibytes):
    """A zip of one short text and one member of zeros, written a mebibyte at a time."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
        archive.writestr("small.txt", "Hello.")
        with archive.open("big.txt", "w") as member:
            for _ in range(mebibytes):
                member.write(bytes(MIB))
    return str(path)


def zeros_tar_gz(folder):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w") as tar:
        info = tarfile.TarInfo("big.txt")
        info.size = 100 * MIB
        tar.addfile(info, io.BytesIO(bytes(info.size)))
    path = folder / "big.tar.gz"
    path.write_bytes(gzip.compress(out.getvalue(), compresslevel=1))
    return str(path)


def shared_record_zip(folder, count=1000, size=MIB):
    """`count` central entries naming one local record of `size` zeros."""
    deflate = zlib.compressobj(1, zlib.DEFLATED, -15)
    packed = deflate.compress(bytes(size)) + deflate.flush()
    crc = zlib.crc32(bytes(size))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(packed), size, 5, 0) + b"m.txt"
    central = b""
    for i in range(count):
        name = b"m%04d.txt" % i
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(packed), size,
                               len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(local) + len(packed), 0)
    path = folder / "shared.zip"
    path.write_bytes(local + packed + central + end)
    return str(path)


def folder_of_zeros_zip(folder):
    (folder / "books").mkdir()
    (folder / "books" / "a.md").write_text("# Title\n\nHello world.\n")
    zeros_zip(folder / "books" / "big.zip", 200)
    return str(folder / "books")


# A 7z whose files record claims 33,551,833 files in a header of 98 bytes.
SEVEN_ZIP_COUNT = bytes.fromhex(
    "377abcaf271c00038f29f7a710000000000000006200000000000000671dc1c10039994b32e93e0d1586fffffe2b"
    "98000104060001091000070b01000123030101055d000080000c0600080a014d7f4576000005e1d9f5ff61002e00"
    "7400780074000000140a0100f44c9df0418edd01120a0100f44c9df0418edd01130a0100f44c9df0418edd011506"
    "01002080a4810000")



def packed_7z_header(unpacked):
    """A 7z whose packed header declares `unpacked` bytes once unpacked."""
    header = (b"\x17\x06\x00\x01\x09\x10\x00\x07\x0b\x01\x00\x01\x23\x03\x01\x01\x05\x5d\x00\x00\x80\x00"
              b"\x0c\xff" + struct.pack("<Q", unpacked) + b"\x00\x00")
    start = struct.pack("<QQI", 16, len(header), zlib.crc32(header))
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start + bytes(16) + header


GRAFT_BOUND = "bytes would take the texts grafted from one container past 67108864 bytes"

GRAFTS = [
    Row("zip member of 200 MiB of zeros: the listing", lambda f: zeros_zip(f / "big.zip", 200),
        "_tolvo.open(target).nodes('//*')", "['/small.txt', '/small.txt!/paragraph', '/big.txt']"),
    Row("zip member of 200 MiB of zeros: its error", lambda f: zeros_zip(f / "big.zip", 200),
        "_tolvo.open(target).values('/\"big.txt\"::::error')",
        f"['graft: big.txt not read: its 209715200 {GRAFT_BOUND}']"),
    Row("tar.gz member of 100 MiB of zeros", zeros_tar_gz,
        "_tolvo.open(target).values('/\"big.txt\"::::error')",
        f"['graft: big.txt not read: its 104857600 {GRAFT_BOUND}']", mebibytes=500),
    Row("1,000 zip entries sharing one local record", shared_record_zip,
        "(lambda doc: (len(doc.nodes('//*')), doc.values('/\"m0999.txt\"::::error')))(_tolvo.open(target))",
        f"(1064, ['graft: m0999.txt not read: its 1048576 {GRAFT_BOUND}'])"),
    Row("a folder holding a zip of zeros, grafted", folder_of_zeros_zip,
        "_tolvo.open(target, graft=True).nodes('/big.zip//*')",
        "['{target}/big.zip!/small.txt', '{target}/big.zip!/small.txt!/paragraph', '{target}/big.zip!/big.txt']"),
    Row("a folder holding a zip of zeros under corpus:", folder_of_zeros_zip,
        "_tolvo.open('corpus:' + target).values('//sentence::text')", "['Title', 'Hello world.']"),
]

NAMES = [
    Row("zip members named '..', '.' and ''",
        written("odd.zip", lambda: zip_bytes([{"name": name, "data": b"x"} for name in (b"..", b".", b"", b"a.txt")])),
        "_tolvo.open(target).nodes('/*')", """['/".."', '/"."', '/""', '/a.txt']"""),
    Row("a prefixed target whose file name is not UTF-8", written(os.fsdecode(b"n\xff.txt"), lambda: b"Hello."),
        "_tolvo.open('text:' + target).values('/paragraph::text')", "['Hello.']"),
]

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

ARCHIVE_HEADERS = [
    Row("7z header counting more files than it holds", written("count.7z", lambda: SEVEN_ZIP_COUNT),
        "_tolvo.open(target).nodes('//*')",
        "ValueError: opening archive: archive: 7z: the header counts more records than it holds", mebibytes=200),
    Row("7z packed header declaring 4 GiB unpacked", written("packed.7z", lambda: packed_7z_header(1 << 32)),
        "_tolvo.open(target).nodes('//*')",
        "ValueError: opening archive: archive: 7z: the packed header unpacks to 4294967296 bytes, past 268435456",
        mebibytes=200),
]

CFB_SIGNATURE = bytes.fromhex("D0CF11E0A1B11AE1")


def cut_uof():
    with io.BytesIO() as out:
        with zipfile.ZipFile(out, "w") as package:
            package.writestr("uof.xml", '<?xml version="1.0" encoding="UTF-8"?><uof:UOF xmlns:uof="urn:u"/>')
        whole = out.getvalue()
    return whole[:whole.find(b"PK\x01\x02")]


DAMAGED_DOCUMENTS = [
    Row("a .hwp compound file cut after its signature", written("d.hwp", lambda: CFB_SIGNATURE + bytes(100)),
        "_tolvo.open('text:' + target).nodes('/*')",
        "ValueError: reading {target}: as Hangul Word Processor 5: not an HWP 5 document: not a compound file: "),
    Row("a .uof package cut before its directory", written("d.uof", cut_uof),
        "_tolvo.open('text:' + target).nodes('/*')",
        "ValueError: reading {target}: as Uniform Office Format: not a UOF package: not a zip archive"),
]

MODEL_BUDGET = "more bytes would take the parts read past the 67108864-byte budget of a document's model"

CHAPTER = xhtml("".join(f"<p>Paragraph {i} with some words in it to make it long.</p>" for i in range(2000)))


def repeated_chapter(times):
    return epub({"OEBPS/a.xhtml": CHAPTER}, [("a", "a.xhtml")], [("a", "")] * times)


def nul_chapter():
    return epub({"OEBPS/a.xhtml": bytes(60 * MIB)}, [("a", "a.xhtml")], [("a", "")])


def paragraphs(count):
    return "".join(officegen.para(f"Paragraph {i}.") for i in range(count))


OFFICE_DOCUMENTS = [
    # 119 KB each: the 1,000 reads together pass the budget, refused before any is read.
    Row("an EPUB chapter listed 1,000 times in the spine", written("rep.epub", lambda: repeated_chapter(1000)),
        "_tolvo.open('text:' + target).values('/* @| count')", f"member OEBPS/a.xhtml: 119062 {MODEL_BUDGET}"),
    # Read and parsed once; its blocks repeat, as many times as the spine lists it.
    Row("an EPUB chapter listed 300 times in the spine", written("rep.epub", lambda: repeated_chapter(300)),
        "_tolvo.open('text:' + target).values('/* @| count')", "[600000]", seconds=4, mebibytes=600),
    Row("an EPUB chapter of 60 MiB of NUL bytes", written("nul.epub", nul_chapter),
        "_tolvo.open('text:' + target).values('/* @| count')",
        "ValueError: reading {target}: as EPUB: member OEBPS/a.xhtml: not an XHTML document"),
    Row("a docx whose document.xml is 200 MB of paragraphs",
        written("big.docx", lambda: officegen.docx(paragraphs(3_000_000))),
        "_tolvo.open('text:' + target).values('/* @| count')",
        f"ValueError: reading {{target}}: as Word: member word/document.xml: 214889137 {MODEL_BUDGET}"),
    Row("an odt whose content.xml is 100 MB of paragraphs",
        written("big.odt", lambda: odt("<text:p>Paragraph.</text:p>" * 4_000_000)),
        "_tolvo.open('text:' + target).values('/* @| count')",
        f"ValueError: reading {{target}}: as OpenDocument: member content.xml: 108000368 {MODEL_BUDGET}"),
]

CORNERS = '<row r="1"><c r="A1"><v>1</v></c></row><row r="12000"><c r="FAM12000"><v>2</v></c></row>'


def three_sheet_xlsx():
    """Three sheets, each naming only A1 and FAM12000: 49,140,000 cells a sheet."""
    sheets = "".join(f'<sheet name="S{k}" sheetId="{k}" r:id="rId{k}"/>' for k in range(1, 4))
    rels = "".join(f'<Relationship Id="rId{k}" Target="worksheets/sheet{k}.xml"/>' for k in range(1, 4))
    with io.BytesIO() as out:
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as book:
            book.writestr("xl/workbook.xml", f'<workbook xmlns:r="r"><sheets>{sheets}</sheets></workbook>')
            book.writestr("xl/_rels/workbook.xml.rels", f"<Relationships>{rels}</Relationships>")
            for k in range(1, 4):
                book.writestr(f"xl/worksheets/sheet{k}.xml", f"<worksheet><sheetData>{CORNERS}</sheetData></worksheet>")
        return out.getvalue()


def three_sheet_ods():
    corner = '<table:table-cell office:value-type="float" office:value="1"/>'
    table = (f"<table:table-row>{corner}</table:table-row>"
             '<table:table-row table:number-rows-repeated="11998"><table:table-cell/></table:table-row>'
             f'<table:table-row><table:table-cell table:number-columns-repeated="4094"/>{corner}</table:table-row>')
    tables = "".join(f'<table:table table:name="S{k}">{table}</table:table>' for k in range(1, 4))
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
               'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0">'
               f"<office:body><office:spreadsheet>{tables}</office:spreadsheet></office:body>"
               "</office:document-content>")
    with io.BytesIO() as out:
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as book:
            book.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
            book.writestr("content.xml", content)
        return out.getvalue()


WORKBOOK_CELLS = "sheet 'S2': the used ranges of the sheets up to it exceed 50000000 cells"

WORKBOOKS = [
    Row("an xlsx of three sheets naming only A1 and FAM12000", written("corners.xlsx", three_sheet_xlsx),
        "_tolvo.open(target, no_graft=True).nodes('/*')", WORKBOOK_CELLS),
    Row("an ods of three sheets naming only A1 and FAM12000", written("corners.ods", three_sheet_ods),
        "_tolvo.open(target, no_graft=True).nodes('/*')", WORKBOOK_CELLS),
]

# Every emphasis marker's candidate closers stand inside links, which close nothing: each marker
# looks at the links once, not once per closer (60 KB read in minutes so).
MARKUP = [
    Row("an Org paragraph of 4,000 links whose labels hold emphasis closers",
        written("links.org", lambda: b"_x [[u][a_ b]] " * 4000 + b"\n"),
        "_tolvo.open('koine:' + target).values('//ref @| count')", "[4000]", seconds=10),
]

SPECIAL_FILES = [
    # pagemap says it is empty and reads on for gigabytes.
    Row("the values of /proc/self", lambda f: "/proc/self", "len(_tolvo.open(target).values('/*::')) > 10", "True"),
    Row("the values of /proc/self, grafted", lambda f: "/proc/self",
        "len(_tolvo.open(target, graft=True).values('/*::')) > 10", "True"),
]

ROWS = (FOLDER_WALKS + TRUNCATED_STREAMS + ARCHIVE_HEADERS + GRAFTS + NAMES + SPECIAL_FILES + DAMAGED_DOCUMENTS
        + OFFICE_DOCUMENTS + WORKBOOKS + MARKUP)


@pytest.mark.parametrize("row", ROWS, ids=[row.label for row in ROWS])
def test_hostile_file(row, tmp_path):
    check(row, tmp_path)
