# lusp documents through `open`: sources compiled against the libraries their directory's
# configuration names, streams with variables, canonical streams, typed values, provenance,
# and hostile files that must fail cleanly or answer in bounded memory.
import datetime

import pytest

import _tolvo

UTC = datetime.timezone.utc


@pytest.fixture
def project(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "types" / "acme").mkdir(parents=True)
    (tmp_path / "types" / "acme" / "geo.pusp").write_text(
        ".!pusp acme/geo\n\n// Latitude in degrees\n/^-?[0-9.]+$/ ..num [-90,90]\n&lat=\n")
    (tmp_path / "lusp.lusp").write_text("(/registries)\nacme=types\n()\n")
    return tmp_path


def write(path, text):
    path.write_text(text, encoding="utf-8")
    return str(path.name)


DATA = """.!lusp
.!types std/time
.!types acme/geo
.?db https://db.example/points
title=Survey
!std/time/datetime
taken=2026-07-03T21:00:00+02:00
!float:km
distance=1.5
!float:min
duration=1.5
!int
count= 42 
&lat
?db@20240101T000000Z#p7;other;+3
where=51.5
(/sites/north)
!bool
open=TRUE
!bool
dry=true
()
"""


@pytest.mark.parametrize("query, values", [
    ("/title::", ["Survey"]),
    ("/taken::", [datetime.datetime(2026, 7, 3, 19, 0, tzinfo=UTC)]),
    ("/count::", [42]),
    # A type of a library of the project's own keeps its text.
    ("/where::", ["51.5"]),
    ("/where::::type", ["acme/geo/lat"]),
    ("/distance::::unit", ["km"]),
    ("/distance::::type", [None]),
    ("/taken::::type", ["std/time/datetime"]),
    ("/count::::type", [None]),
    ("/where::::sources", [["db", "other"]]),
    ("/where::::source", ["db"]),
    ("/where::::dpid", ["p7"]),
    ("/where::::timestamp", ["2024-01-01T00:00:00Z"]),
    ("/where::::source-uri", ["https://db.example/points"]),
    ("/title::::sources", [[]]),
    ("/sites/north/open::", ["TRUE"]),
    ("/sites/north/dry::", [True]),
    ("/sites/north::dry", [True]),
])
def test_source_values_and_metadata(project, query, values):
    doc = _tolvo.open(write(project / "data.lusp", DATA))
    assert doc.values(query) == values


def test_units_give_quantities_and_durations(project):
    doc = _tolvo.open(write(project / "data.lusp", DATA))
    [distance] = doc.values("/distance::")
    assert isinstance(distance, _tolvo.Quantity)
    assert (distance.magnitude, distance.unit, distance.written) == (1500.0, "m", "1.5 km")
    assert doc.values("/duration::") == [datetime.timedelta(seconds=90)]


def test_quoted_segments_are_unquoted(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    doc = _tolvo.open(write(tmp_path / "q.musp", '.!musp\n!str\'/"a/b"::"x""y"=1\n'))
    assert doc.nodes("/*/*") == ['/a/b/x"y']
    assert doc.values("/*/*::") == ["1"]


def test_node_paths(project):
    doc = _tolvo.open(write(project / "data.lusp", DATA))
    assert doc.nodes("/sites/north/*") == ["/sites/north/open", "/sites/north/dry"]
    assert doc.nodes("/sites") == ["/sites"]


def test_provenance_reaches_the_value_records(project):
    doc = _tolvo.open(write(project / "data.lusp", DATA))
    [records] = doc.values("/where:::@provenance")
    assert [r["source"] for r in records] == ["https://db.example/points", "other"]
    assert records[0]["dpid"] == "p7"
    assert records[0]["instant"] == datetime.datetime(2024, 1, 1, tzinfo=UTC)


@pytest.mark.parametrize("name, text, query, values", [
    ("s.wusp", ".!wusp\n!int'::a=5\n!str'::b=$a+1\n", "/b::", ["5+1"]),
    ("s.musp", ".!musp\n!int'/a/b::x=1\n!int'/a::y=2\n!str'::x=3\n!str'::x=4\n", "/a/b/x::", [1]),
    ("s.musp", ".!musp\n!int'/a/b::x=1\n!int'/a::y=2\n!str'::x=3\n!str'::x=4\n", "^::x", ["3"]),
    ("s.musp", ".!musp\n!int'::n=4.2\n!null'::z=7\n!float'::f=-inf\n", "/*::", ["4.2", None, float("-inf")]),
])
def test_streams(tmp_path, monkeypatch, name, text, query, values):
    monkeypatch.chdir(tmp_path)
    assert _tolvo.open(write(tmp_path / name, text)).values(query) == values


@pytest.mark.parametrize("name, text, message", [
    ("m.lusp", ".!musp\n!str'::x=1\n", "parsing lusp: FORMAT_KIND_ERROR (line 1)"),
    ("v.wusp", ".!wusp\n!str'::x=$nope\n", "parsing wusp: UndefinedReferenceError"),
    ("e.lusp", "x=1", "parsing lusp: MISSING_FINAL_EOL_ERROR"),
    ("u.lusp", "!float:furlong\nx=1\n",
     "parsing lusp: unknown unit 'furlong' (not built-in, not defined by any .!units import)"),
])
def test_refused_files(tmp_path, monkeypatch, name, text, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(write(tmp_path / name, text))
    assert str(raised.value) == message


def test_registry_in_the_text_stays_inside_the_directory(project):
    outside = project.parent / (project.name + "-outside") / "acme"
    outside.mkdir(parents=True)
    (outside / "geo.pusp").write_text(".!pusp acme/geo\n&lat=\n")
    inside = ".!registry acme=types\n.!types acme/geo\n&lat\nx=1\n"
    assert _tolvo.open(write(project / "in.lusp", inside)).values("/x::::type") == ["acme/geo/lat"]
    for location in ["../" + project.name + "-outside", str(outside.parent)]:
        text = ".!registry acme=" + location + "\n.!types acme/geo\n&lat\nx=1\n"
        with pytest.raises(ValueError) as raised:
            _tolvo.open(write(project / "out.lusp", text))
        assert str(raised.value) == "parsing lusp: SchemaResolutionError"


def test_expansion_bomb_is_refused(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    text = ".a=xxxxxxxxxxxxxxxx\n" + ".a=$.a$.a\n" * 40 + "v=$.a\n"
    with pytest.raises(ValueError) as raised:
        _tolvo.open(write(tmp_path / "bomb.lusp", text))
    assert str(raised.value) == "parsing lusp: expansion exceeds 268435456 bytes"


def test_deep_namepath_and_large_value(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    deep = "/".join(["s"] * 200_000)
    doc = _tolvo.open(write(tmp_path / "deep.musp", ".!musp\n!str'/" + deep + "::x=1\n"))
    assert doc.values("//x @| count") == [1]
    big = "v" * 100_000_000
    doc = _tolvo.open(write(tmp_path / "big.musp", ".!musp\n!str'::x=" + big + "\n"))
    assert len(doc.values("/x::")[0]) == 100_000_000


def test_overlong_pattern_in_a_union(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    text = "!int(/" + "a" * 4097 + "/)|str\nx=5\n"
    doc = _tolvo.open(write(tmp_path / "p.lusp", text))
    assert doc.values("/x::") == ["5"]


def test_unit_libraries_of_the_registry(project):
    (project / "types" / "acme" / "u.busp").write_text(
        ".!busp acme/u\nm 201.168\n&furlong=\n&fur=furlong\n")
    text = ".!units acme/u\n!float:fur/h\nspeed=10\n"
    [speed] = _tolvo.open(write(project / "units.lusp", text)).values("/speed::")
    assert (speed.unit, speed.written) == ("m/s", "10 furlong/h")
    assert speed.magnitude == pytest.approx(10 * 201.168 / 3600)
