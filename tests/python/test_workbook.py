"""Spreadsheet workbooks opened as tables: a table a sheet, columns named by the header row, typed cells."""

import datetime
import zipfile

import pytest

import _tolvo

openpyxl = pytest.importorskip("openpyxl")


UTC = datetime.timezone.utc


def fresh(path):
    return _tolvo.open(str(path), no_graft=True)


@pytest.fixture(scope="module")
def book(tmp_path_factory):
    wb = openpyxl.Workbook()
    orders = wb.active
    orders.title = "Orders"
    for row in (["name", None, "name", 2024, "total"],
                ["  x  ", 1, 2, 3, 3.0],
                ["y", None, None, None, 3.5],
                [None, None, None, None, 1e16]):
        orders.append(row)
    header = wb.create_sheet("Header")
    header["A1"] = "c2"
    header["B2"] = 1
    header["A3"] = "  id  "
    kinds = wb.create_sheet("Kinds")
    kinds.append(["  id  ", "when", "flag", "err", "early"])
    kinds.append(["  id  ", datetime.datetime(1970, 1, 1, 12), True, "#DIV/0!", datetime.datetime(1900, 1, 15)])
    kinds["D2"].data_type = "e"
    offset = wb.create_sheet("Offset")
    offset["D5"] = "b"
    offset["C6"] = 1
    offset["D6"] = 2
    offset["D8"] = 4
    wb.create_sheet("Empty")
    path = tmp_path_factory.mktemp("workbook") / "book.xlsx"
    wb.save(path)
    return path


def test_sheets_are_tables_in_workbook_order(book):
    doc = fresh(book)
    assert doc.format == "xlsx"
    assert doc.nodes("/*") == ["/Orders", "/Header", "/Kinds", "/Offset", "/Empty"]


@pytest.mark.parametrize("query, expected", [
    # a blank header cell and a repeated name get generated names; a number names by its text form
    ("/Orders::::columns", [["name", "c2", "c3", "2024", "total"]]),
    # a generated name is not compared with the given ones
    ("/Header::::columns", [["c2", "c2"]]),
    # a header cell is trimmed, a data cell keeps its spaces
    ("/Kinds::::columns", [["id", "when", "flag", "err", "early"]]),
    ("/Kinds/2::id", ["  id  "]),
    ("/Orders/2::name", ["  x  "]),
    ("/Orders/*::total", [3, 3.5, 1e16]),
    ("/Orders/2/total", ["/Orders/2/total"]),
    ("/Orders/3::c2", [None]),
    ("/Kinds/2::flag", [True]),
    ("/Kinds/2::err", ["#DIV/0!"]),
    # a range from C5: its header is row 5, its first column C, its first data row 2
    ("/Offset::::columns", [["c1", "b"]]),
    ("/Offset/2::c1", [1]),
    ("/Offset/*", ["/Offset/2", "/Offset/3", "/Offset/4"]),
    ("/Offset/4::b", [4]),
    ("/Empty::::columns", [[]]),
    ("/Empty/*", []),
    ("/Header/3::c2", ["  id  "]),
])
def test_values(book, query, expected):
    doc = fresh(book)
    if expected and isinstance(expected[0], str) and expected[0].startswith("/"):
        assert doc.nodes(query) == expected
    else:
        assert doc.values(query) == expected


def test_value_kinds_are_exact(book):
    doc = fresh(book)
    kinds = [type(v) for v in doc.values("/Orders/*::total")]
    assert kinds == [int, float, float]


def test_dates_are_instants(book):
    doc = fresh(book)
    assert doc.values("/Kinds/2::when") == [datetime.datetime(1970, 1, 1, 12, tzinfo=UTC)]
    # serials before 1900-03-01 keep their calendar day
    assert doc.values("/Kinds/2::early") == [datetime.datetime(1900, 1, 15, tzinfo=UTC)]


def test_1904_workbook_dates(tmp_path):
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "D"
    ws.append(["when"])
    ws.append([datetime.datetime(2024, 2, 29, 6, 30)])
    path = tmp_path / "mac.xlsx"
    wb.save(path)
    assert fresh(path).values("/D/2::when") == [datetime.datetime(2024, 2, 29, 6, 30, tzinfo=UTC)]


def write_package(path, sheet_xml, shared=None):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>')
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", shared)
        if isinstance(sheet_xml, str):
            z.writestr("xl/worksheets/sheet1.xml", sheet_xml)
        else:
            sheet_xml(z)
    return path


def bomb(z):
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        chunk = b" " * (1 << 20)
        for _ in range(300):
            f.write(chunk)


@pytest.mark.parametrize("sheet, shared, message", [
    (bomb, None, "xl/worksheets/sheet1.xml: "),
    ('<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row>'
     '<row r="1048576"><c r="XFD1048576"><v>2</v></c></row></sheetData></worksheet>',
     None, "sheet 'S': its used range exceeds 50000000 cells"),
    ('<worksheet><sheetData><row><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>',
     '<!DOCTYPE sst [<!ENTITY e "boom">]><sst><si><t>&e;</t></si></sst>',
     "xl/sharedStrings.xml: undeclared entity 'e'"),
    ('<worksheet><sheetData><row><c r="XFE1"><v>1</v></c></row></sheetData></worksheet>', None,
     "cell reference 'XFE1' is outside the sheet"),
    ('<worksheet><sheetData><row><c r="A1" t="s"><v>3</v></c></row></sheetData></worksheet>', None,
     "shared string 3 does not exist"),
    ('<worksheet><sheetData><row><c r="A1"><v>1</v></row></sheetData></worksheet>', None,
     "xl/worksheets/sheet1.xml: "),
])
def test_hostile_packages_fail_the_open(tmp_path, sheet, shared, message):
    path = write_package(tmp_path / "h.xlsx", sheet, shared)
    with pytest.raises(ValueError) as raised:
        fresh(path)
    assert str(raised.value).startswith("opening workbook: ")
    assert message in str(raised.value)


def test_a_sheet_wider_than_addressable_fails(tmp_path):
    path = write_package(tmp_path / "w.xlsx",
                         '<worksheet><sheetData><row><c r="A1"><v>1</v></c><c r="FAO1"><v>2</v></c></row>'
                         '</sheetData></worksheet>')
    with pytest.raises(ValueError) as raised:
        fresh(path)
    assert "table 'S' has 4097 columns; at most 4095 can be addressed" in str(raised.value)


def test_inline_and_formula_strings_and_rows_without_references(tmp_path):
    path = write_package(tmp_path / "i.xlsx",
                         '<worksheet><sheetData><row><c t="inlineStr"><is><t>a</t></is></c>'
                         '<c t="inlineStr"><is><r><t>b</t></r><r><t>&amp;c</t></r></is></c></row>'
                         '<row><c t="str"><f>A1</f><v>x</v></c><c><v>7</v></c></row></sheetData></worksheet>')
    doc = fresh(path)
    assert doc.values("/S::::columns") == [["a", "b&c"]]
    assert doc.values("/S/2::a") == ["x"]
    assert doc.values("/S/2/*::") == ["x", 7]


def test_not_a_workbook(tmp_path):
    junk = tmp_path / "junk.xlsx"
    junk.write_bytes(b"plain text, not a zip archive" * 10)
    with pytest.raises(ValueError) as raised:
        fresh(junk)
    assert str(raised.value).startswith("opening workbook: ")
    with pytest.raises(ValueError):
        fresh(tmp_path / "missing.xlsx")
