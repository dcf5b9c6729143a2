import bz2
import gzip
import io
import lzma
import pathlib
import shutil
import struct
import subprocess
import tarfile
import zipfile
import zlib

import pytest

import _tolvo
from archive_kit import chm_uncompressed, rar4_stored, rar5_stored, zip_bytes

TEXT = "caf\u00e9 au lait\n"
PATTERN = bytes(range(256)) * 8
FORMAT = ("opening archive: archive: unrecognized format (expected zip, 7z, rar, chm, mhtml, "
          "or tar plain / gzip / xz / bzip2 / zstd)")


def refusal(target, query="/*"):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target).values(query)
    return str(raised.value)


def tar_bytes(members):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w") as tar:
        for name, data in members:
            info = tarfile.TarInfo(name)
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def raw_method(method, plain):
    if method == 93:
        zstd = shutil.which("zstd")
        assert zstd is not None, "zstd is needed (scripts/install-deps.sh installs zstd)"
        return subprocess.run([zstd, "-q", "-c"], input=plain, capture_output=True, check=True).stdout
    if method == 95:
        return lzma.compress(plain, format=lzma.FORMAT_XZ)
    raise AssertionError(method)


@pytest.mark.parametrize("method", ["stored", "deflate", "bzip2", "lzma", "xz", "zstd", "deflate64"])
def test_every_zip_method_gives_the_same_text(tmp_path, method):
    plain = (TEXT * 50).encode()
    path = tmp_path / "m.zip"
    standard = {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2,
                "lzma": zipfile.ZIP_LZMA}
    if method in standard:
        with zipfile.ZipFile(path, "w", compression=standard[method]) as z:
            z.writestr("t.txt", plain)
    elif method == "deflate64":
        seven = shutil.which("7zz")
        assert seven is not None, "7zz is needed (scripts/install-deps.sh installs 7zip)"
        (tmp_path / "t.txt").write_bytes(plain)
        subprocess.run([seven, "a", "-bso0", "-tzip", "-mm=Deflate64", str(path), "t.txt"], cwd=tmp_path, check=True)
        with zipfile.ZipFile(path) as z:
            assert z.getinfo("t.txt").compress_type == 9
    else:
        number = {"xz": 95, "zstd": 93}[method]
        path.write_bytes(zip_bytes([{"name": b"t.txt", "method": number, "data": raw_method(number, plain),
                                     "plain": plain}]))
    doc = _tolvo.open(str(path))
    assert doc.values('/"t.txt"::') == [plain.decode()]
    assert doc.values('/"t.txt"::::encoding') == ["UTF-8"]


REPO = pathlib.Path(__file__).resolve().parents[2]


def test_deflate64_members_of_real_text_read_back_whole(tmp_path):
    seven = shutil.which("7zz")
    assert seven is not None, "7zz is needed (scripts/install-deps.sh installs 7zip)"
    # Prose and source text repeat phrases at every distance the format has;
    # the guide written twice reaches back past 32 KiB.
    folder = tmp_path / "docs"
    folder.mkdir()
    sources = [REPO / "README.md", REPO / "docs" / "guide.md", *sorted((REPO / "src" / "files" / "archive").glob("*.cpp"))]
    originals = {}
    for source in sources:
        originals[source.name] = source.read_text(encoding="utf-8")
    originals["guide-twice.md"] = originals["guide.md"] * 2
    for name, text in originals.items():
        (folder / name).write_text(text, encoding="utf-8")
    path = tmp_path / "docs.zip"
    subprocess.run([seven, "a", "-bso0", "-tzip", "-mm=Deflate64", str(path), "docs"], cwd=tmp_path, check=True)
    with zipfile.ZipFile(path) as z:
        assert {i.compress_type for i in z.infolist() if not i.is_dir()} == {9}
    doc = _tolvo.open(str(path), no_graft=True)
    read = dict(zip(doc.nodes("/docs/*<file>"), doc.values("/docs/*<file>::")))
    assert read == {"/docs/" + name: text for name, text in originals.items()}


def test_zip_tree_sizes_and_locators(tmp_path):
    path = tmp_path / "a.zip"
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("a/b/c.txt", "x" * 100)
        z.writestr("a/", "")
        z.writestr("dir\\", "")
        z.writestr("x\\y.txt", "y")
        z.writestr("../../up.txt", "up")
    doc = _tolvo.open(str(path), no_graft=True)
    assert doc.format == "archive"
    assert doc.nodes("//*") == ["/a", "/a/b", "/a/b/c.txt", "/dir\\", "/x\\y.txt", "/up.txt"]
    assert doc.values("^::::n-entries") == [6]
    assert doc.values('/a/b/"c.txt"::::size') == [_tolvo.Quantity(100, "B")]
    assert doc.values('/a/b/"c.txt"::::compressed')[0] < 100
    assert doc.values("/a::::size") == [None]
    assert doc.nodes("//*<dir>") == ["/a", "/a/b", "/dir\\"]
    assert doc.values("^::") == [None]


@pytest.mark.parametrize("name, target_suffix, expected", [
    (b"caf\xe9.txt", "", "opening archive: archive: entry name not valid UTF-8 at byte 3 (no byte-order mark, "
                         "no declaration); say its encoding with ?encoding=LABEL"),
    (b"caf\xe9.txt", "?encoding=windows-1252", ["/caf\u00e9.txt"]),
])
def test_zip_names_decode_by_label_only(tmp_path, name, target_suffix, expected):
    path = tmp_path / "n.zip"
    path.write_bytes(zip_bytes([{"name": name, "data": b"x"}]))
    if isinstance(expected, str):
        assert refusal(str(path) + target_suffix) == expected
    else:
        assert _tolvo.open(str(path) + target_suffix).nodes("/*") == expected


def test_member_texts_by_label_and_by_byte_order_mark(tmp_path):
    path = tmp_path / "enc.zip"
    path.write_bytes(zip_bytes([{"name": b"ru.txt", "data": "\u043f\u0440\u0438".encode("cp1251")},
                                {"name": b"bom.txt", "data": "\ufeffhi".encode("utf-16-le")}]))
    plain = _tolvo.open(str(path))
    assert plain.values('/"ru.txt"::') == [None]
    assert plain.values('/"ru.txt"::::encoding') == [None]
    assert plain.values('/"bom.txt"::::encoding') == ["UTF-16LE"]
    labelled = _tolvo.open(str(path) + "?encoding=windows-1251")
    assert labelled.values('/"ru.txt"::') == ["\u043f\u0440\u0438"]
    assert labelled.values('/"ru.txt"::::encoding') == ["windows-1251"]
    assert labelled.values('/"ru.txt"::::replaced') == [0]


def test_member_texts_by_their_own_declaration(tmp_path):
    ru = "\u043f\u0440\u0438".encode("cp1251")
    path = tmp_path / "declared.zip"
    path.write_bytes(zip_bytes([
        {"name": b"a.rtf", "data": b"{\\rtf1\\ansi\\ansicpg1251 " + ru + b"}"},
        {"name": b"b.xml", "data": b'<?xml version="1.0" encoding="windows-1251"?><r>' + ru + b"</r>"},
        {"name": b"c.htm", "data": b'<meta charset="windows-1251"><p>' + ru + b"</p>"},
        {"name": b"d.txt", "data": b'x <meta charset="windows-1251"> ' + ru},
    ]))
    doc = _tolvo.open(str(path), no_graft=True)
    assert doc.values("/*::::encoding") == ["windows-1251", "windows-1251", "windows-1251", None]
    assert doc.values('/"a.rtf"::') == ["{\\rtf1\\ansi\\ansicpg1251 \u043f\u0440\u0438}"]


@pytest.mark.parametrize("entry", [
    {"name": b"secret.txt", "data": b"garbage!", "flags": 1},        # encrypted: no password is ever given
    {"name": b"short.txt", "data": b"abc", "size": 10},              # lying about its size
    {"name": b"bad.txt", "data": b"abc", "crc": 1},                  # CRC-32 mismatch
    {"name": b"odd.txt", "data": b"abc", "method": 99},              # AES and unknown methods
    {"name": b"cut.txt", "data": zlib.compress(PATTERN)[2:40], "method": 8, "size": len(PATTERN),
     "crc": zlib.crc32(PATTERN)},                                    # truncated deflate data
])
def test_unreadable_members_have_no_text_and_fail_nothing(tmp_path, entry):
    path = tmp_path / "u.zip"
    path.write_bytes(zip_bytes([entry, {"name": b"ok.txt", "data": b"fine"}]))
    doc = _tolvo.open(str(path))
    assert doc.values("/*::") == [None, "fine"]
    assert doc.nodes("/*<file>") == ["/" + entry["name"].decode(), "/ok.txt"]


@pytest.mark.parametrize("declared, expected", [
    (1073741825, "archive: big.txt: 1073741825 bytes decompressed exceeds the 1073741824-byte bound on a member "
                 "read into memory"),
    (10_000_000_000, "archive: big.txt: 10000000000 bytes decompressed exceeds the 1073741824-byte bound on a "
                     "member read into memory"),
])
def test_oversized_zip_members_record_the_bound(tmp_path, declared, expected):
    path = tmp_path / "big.zip"
    path.write_bytes(zip_bytes([{"name": b"big.txt", "data": b"x", "zip64_size": declared}]))
    doc = _tolvo.open(str(path))
    assert doc.values('/"big.txt"::::size') == [_tolvo.Quantity(declared, "B")]
    with pytest.raises(ValueError) as raised:
        doc.values('/"big.txt"::')
    assert expected in str(raised.value)


@pytest.mark.parametrize("name, content, expected", [
    ("x.TAR", tar_bytes([("a.txt", b"a")]), FORMAT),
    ("x.zip", b"PK but no zip at all", "opening archive: archive: not a zip archive: no end of central directory"),
    ("x.tar.xz", lzma.compress(tar_bytes([("a.txt", b"a" * 5000)]))[:-12],
     "opening archive: archive: truncated xz stream"),
    ("x.mht", b"MIME-Version: 1.0\nContent-Type: text/html\n", FORMAT),
])
def test_refused_archives(tmp_path, name, content, expected):
    path = tmp_path / name
    path.write_bytes(content)
    assert refusal(str(path)) == expected


def test_a_tar_declaring_two_gigabytes_is_refused_before_it_is_read(tmp_path):
    header = tarfile.TarInfo("zeros.bin")
    header.size = 2 * 1024 ** 3
    # The header alone, then a little of the zeros it promises.
    path = tmp_path / "zeros.tar.gz"
    path.write_bytes(gzip.compress(header.tobuf() + b"\0" * 65536))
    assert refusal(str(path)) == ("opening archive: archive: zeros.bin: the members read so far exceed 1073741824 "
                                  "bytes decompressed; this reading holds a tar or 7z archive in memory")


def stream(kind, data):
    if kind == "plain":
        return data
    if kind == "gzip":
        # Only the first member is read.
        return gzip.compress(data) + gzip.compress(tar_bytes([("late.txt", b"late")]))
    if kind == "bzip2":
        return bz2.compress(data)
    if kind == "xz":
        return lzma.compress(data)
    zstd = shutil.which("zstd")
    assert zstd is not None, "zstd is needed (scripts/install-deps.sh installs zstd)"
    return subprocess.run([zstd, "-q", "-c"], input=data, capture_output=True, check=True).stdout


@pytest.mark.parametrize("kind, name", [("plain", "t.tar"), ("gzip", "t.tgz"), ("bzip2", "t.tbz2"),
                                        ("xz", "t.txz"), ("zstd", "t.tar.zst")])
def test_tar_in_every_stream(tmp_path, kind, name):
    data = tar_bytes([("docs", None), ("docs/a.txt", TEXT.encode()), ("docs/empty.txt", b""),
                      ("bin.dat", b"\x80\x81\x82")])
    path = tmp_path / name
    path.write_bytes(stream(kind, data))
    doc = _tolvo.open(str(path), no_graft=True)
    assert doc.nodes("//*") == ["/docs", "/docs/a.txt", "/docs/empty.txt", "/bin.dat"]
    assert doc.values("//*<file>::") == [TEXT, "", None]
    assert doc.values('/docs/"empty.txt"::::encoding') == ["UTF-8"]
    assert doc.values('/"bin.dat"::::size') == [_tolvo.Quantity(3, "B")]
    assert doc.values('/"bin.dat"::::compressed') == [None]


def test_tar_keeps_regular_files_only_and_decodes_names_by_label(tmp_path):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT, encoding="latin-1") as tar:
        link = tarfile.TarInfo("link")
        link.type = tarfile.SYMTYPE
        link.linkname = "a"
        tar.addfile(link)
        fifo = tarfile.TarInfo("fifo")
        fifo.type = tarfile.FIFOTYPE
        tar.addfile(fifo)
        info = tarfile.TarInfo("caf\u00e9")
        info.size = 1
        tar.addfile(info, io.BytesIO(b"x"))
    path = tmp_path / "t.tar"
    path.write_bytes(out.getvalue())
    assert refusal(str(path)).startswith("opening archive: archive: entry name not valid UTF-8 at byte 3")
    assert _tolvo.open(str(path) + "?encoding=latin1").nodes("//*") == ["/caf\u00e9"]


def test_empty_tar_is_only_a_root(tmp_path):
    (tmp_path / "e.tar").write_bytes(b"")
    doc = _tolvo.open(str(tmp_path / "e.tar"))
    assert doc.values("^::::n-entries") == [0]
    assert doc.nodes("//*") == []


def test_seven_zip_names_turn_backslashes(tmp_path):
    bsdtar = shutil.which("bsdtar")
    assert bsdtar is not None, "bsdtar is needed (scripts/install-deps.sh installs libarchive-tools)"
    (tmp_path / "docs").mkdir()
    (tmp_path / "docs" / "a.txt").write_text("A")
    (tmp_path / "docs" / "b.txt").write_text("B")
    subprocess.run([bsdtar, "--format", "7zip", "-cf", "x.7z", "docs"], cwd=tmp_path, check=True)
    doc = _tolvo.open(str(tmp_path / "x.7z"))
    assert doc.nodes("/*") == ["/docs"]
    assert sorted(doc.nodes("/docs/*")) == ["/docs/a.txt", "/docs/b.txt"]
    assert sorted(doc.values("//*<file>::")) == ["A", "B"]


def test_rar_members(tmp_path):
    path = tmp_path / "r.rar"
    path.write_bytes(rar4_stored([(b"docs\\readme.txt", TEXT.encode()), (b"top.txt", b"top")]))
    doc = _tolvo.open(str(path), no_graft=True)
    assert doc.nodes("//*") == ["/docs", "/docs/readme.txt", "/top.txt"]
    assert doc.values("//*<file>::") == [TEXT, "top"]
    assert doc.values('/"top.txt"::::size') == [_tolvo.Quantity(3, "B")]


def test_damaged_rar_is_refused(tmp_path):
    path = tmp_path / "r.rar"
    path.write_bytes(rar4_stored([(b"a.txt", b"abc")])[:40])
    assert refusal(str(path)).startswith("opening archive: archive: rar: ")


def seven_zip(tmp_path, name, *options):
    seven = shutil.which("7zz")
    assert seven is not None, "7zz is needed (scripts/install-deps.sh installs 7zip)"
    (tmp_path / "secret.txt").write_text("the secret")
    (tmp_path / "plain.txt").write_text("plain")
    subprocess.run([seven, "a", "-bso0", *options, name, "secret.txt"], cwd=tmp_path, check=True)
    return tmp_path / name


ENCRYPTED = "encrypted, and no password is given"
RAR_MEMBERS = [(b"docs\\readme.txt", TEXT.encode()), (b"docs\\secret.txt", b"0123456789abcdef")]


@pytest.mark.parametrize("make, expected", [
    (lambda d: d / "r.rar", "opening archive: archive: rar: docs/secret.txt: " + ENCRYPTED),
    (lambda d: d / "r5.rar", "opening archive: archive: rar: docs/secret.txt: " + ENCRYPTED),
    (lambda d: seven_zip(d, "s.7z", "-psecret"), "opening archive: archive: 7z: secret.txt: " + ENCRYPTED),
    # the member list itself is encrypted: the reader's own text
    (lambda d: seven_zip(d, "h.7z", "-psecret", "-mhe=on"), "opening archive: archive: 7z: "),
])
def test_an_encrypted_member_fails_its_archive(tmp_path, make, expected):
    (tmp_path / "r.rar").write_bytes(rar4_stored(RAR_MEMBERS, encrypted={RAR_MEMBERS[1][0]}))
    (tmp_path / "r5.rar").write_bytes(rar5_stored(RAR_MEMBERS, encrypted={RAR_MEMBERS[1][0]}))
    message = refusal(str(make(tmp_path)))
    assert message.startswith(expected)
    assert "encrypted" in message


def test_rar5_members(tmp_path):
    path = tmp_path / "r5.rar"
    path.write_bytes(rar5_stored(RAR_MEMBERS))
    doc = _tolvo.open(str(path), no_graft=True)
    assert doc.nodes("//*") == ["/docs", "/docs/readme.txt", "/docs/secret.txt"]
    assert doc.values("//*<file>::") == [TEXT, "0123456789abcdef"]


@pytest.mark.parametrize("options", [["-psecret"], ["-psecret", "-mem=AES256"]])
def test_encrypted_zip_members_made_by_a_real_tool_have_no_text(tmp_path, options):
    path = seven_zip(tmp_path, "z.zip", "-tzip", *options)
    subprocess.run([shutil.which("7zz"), "a", "-bso0", "-tzip", "z.zip", "plain.txt"], cwd=tmp_path, check=True)
    doc = _tolvo.open(str(path))
    assert doc.nodes("/*<file>") == ["/plain.txt", "/secret.txt"]
    assert doc.values("/*::") == ["plain", None]
    assert doc.values('/"secret.txt"::::encoding') == [None]


def test_chm_pages_decode_by_the_locale_unless_they_declare(tmp_path):
    russian = "\u043f\u0440\u0438\u0432\u0435\u0442".encode("cp1251")
    path = tmp_path / "h.chm"
    path.write_bytes(chm_uncompressed([
        ("/", b""),
        ("/page.txt", russian),
        ("/utf.html", b'<meta charset="utf-8"><p>\xc3\xa9</p>'),
        ("/$FIftiMain", b"special"),
        ("::DataSpace/NameList", b"meta"),
    ], lcid=0x0419))
    doc = _tolvo.open(str(path), no_graft=True)
    assert doc.nodes("//*") == ["/page.txt", "/utf.html"]
    assert doc.values('/"page.txt"::') == ["\u043f\u0440\u0438\u0432\u0435\u0442"]
    assert doc.values("//*::::encoding") == ["windows-1251", "UTF-8"]


MHT = b"""From: saved\r
Subject: page\r
MIME-Version: 1.0\r
Content-Type: multipart/related; boundary="----b"\r
\r
------b\r
Content-Type: text/html; charset="windows-1252"\r
Content-Transfer-Encoding: quoted-printable\r
Content-Location: https://example.com/\r
\r
<p>caf=E9</p>\r
------b\r
Content-Type: text/css\r
Content-Location: https://example.com/css/site.css\r
\r
p {}\r
------b\r
Content-Type: image/png\r
Content-Transfer-Encoding: base64\r
\r
iVBORw==\r
------b--\r
"""


@pytest.mark.parametrize("name", ["page.mht", "page.MHTML"])
def test_saved_page_parts_are_members(tmp_path, name):
    (tmp_path / name).write_bytes(MHT)
    doc = _tolvo.open(str(tmp_path / name))
    assert doc.nodes("//*<file>") == ["/example.com/index.html", "/example.com/css/site.css", "/part-3.png"]
    assert doc.values("//*<file>::") == ["<p>caf\u00e9</p>", "p {}", None]
    assert doc.values("//*<file>::::encoding") == ["windows-1252", "UTF-8", None]


def test_deeply_nested_mime_stays_bounded(tmp_path):
    text = "".join(f"Content-Type: multipart/mixed; boundary=b{i}\n\n--b{i}\n" for i in range(1000))
    (tmp_path / "deep.mht").write_text("MIME-Version: 1.0\n" + text + "Content-Type: text/plain\n\nend\n")
    doc = _tolvo.open(str(tmp_path / "deep.mht"))
    assert doc.nodes("//*<file>") == ["/part-1"]
    assert doc.values("/*::")[0].startswith("--b8\n")


def test_no_graft_opens_an_archive_plain(tmp_path):
    path = tmp_path / "d.zip"
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("inner.json", '{"a": 1}')
    doc = _tolvo.open(str(path), no_graft=True)
    assert doc.values('/"inner.json"::') == ['{"a": 1}']


def test_chm_whose_listing_loops_is_refused(tmp_path):
    data = bytearray(chm_uncompressed([("/a.txt", b"a")]))
    listing = 0x60 + 0x18 + 0x54
    assert data[listing:listing + 4] == b"PMGL"
    data[listing + 16:listing + 20] = struct.pack("<i", 0)  # the next block is itself
    (tmp_path / "loop.chm").write_bytes(bytes(data))
    assert refusal(str(tmp_path / "loop.chm")) == "opening archive: archive: chm: the directory listing loops"


def test_chm_whose_directory_block_cannot_fit_is_refused(tmp_path):
    # A header naming a 4 GB block and no blocks: refused before anything is allocated.
    data = bytearray(chm_uncompressed([("/a.txt", b"a")]))
    itsp = 0x60 + 0x18
    assert data[itsp:itsp + 4] == b"ITSP"
    data[itsp + 16:itsp + 20] = struct.pack("<I", 0xFF061000)
    data[itsp + 44:itsp + 48] = struct.pack("<I", 0)
    (tmp_path / "huge.chm").write_bytes(bytes(data))
    assert refusal(str(tmp_path / "huge.chm")) == "opening archive: archive: chm: the directory is damaged"


def test_walk_estimate_adds_member_sizes(tmp_path):
    path = tmp_path / "s.zip"
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("a/x.txt", "x" * 100)
        z.writestr("y.txt", "y" * 20)
    estimate = _tolvo.open(str(path)).plan("//*").split("(/plan/estimate)")[1]
    assert "nodes-max=3\n" in estimate and "bytes-max=120\n" in estimate and "confidence=exact" in estimate
