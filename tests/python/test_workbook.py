"""Spreadsheet workbooks opened as tables: a table a sheet, columns named by the header row, typed cells."""

import datetime
import zipfile

import openpyxl
import pytest

import _tolvo
from memory_limit import LIMIT_SOURCE, child_env


UTC = datetime.timezone.utc


def fresh(path):
    return _tolvo.open(str(path), no_graft=True)


DIV0 = object()  # the error of a division by zero

# Each sheet's cells by (row, column), both from 1.
SHEETS = [
    ("Orders", {(1, 1): "name", (1, 3): "name", (1, 4): 2024, (1, 5): "total",
                (2, 1): "  x  ", (2, 2): 1, (2, 3): 2, (2, 4): 3, (2, 5): 3.0,
                (3, 1): "y", (3, 5): 3.5, (4, 5): 1e16}),
    ("Header", {(1, 1): "c2", (2, 2): 1, (3, 1): "  id  "}),
    ("Kinds", {(1, 1): "  id  ", (1, 2): "when", (1, 3): "flag", (1, 4): "err", (1, 5): "early",
               (2, 1): "  id  ", (2, 2): datetime.datetime(1970, 1, 1, 12), (2, 3): True, (2, 4): DIV0,
               (2, 5): datetime.datetime(1900, 1, 15)}),
    ("Offset", {(5, 4): "b", (6, 3): 1, (6, 4): 2, (8, 4): 4}),
    ("Empty", {}),
]


def write_xlsx(path):
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for name, cells in SHEETS:
        ws = wb.create_sheet(name)
        for (r, c), v in cells.items():
            ws.cell(r, c).value = "#DIV/0!" if v is DIV0 else v
            if v is DIV0:
                ws.cell(r, c).data_type = "e"
    wb.save(path)


def ods_cell(v):
    if v is None:
        return "<table:table-cell/>"
    if v is DIV0:
        return ('<table:table-cell table:formula="of:=1/0" office:value-type="string" office:string-value="" '
                'calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>')
    if isinstance(v, bool):
        return ('<table:table-cell office:value-type="boolean" office:boolean-value="%s"><text:p>%s</text:p>'
                "</table:table-cell>" % (str(v).lower(), v))
    if isinstance(v, (int, float)):
        return '<table:table-cell office:value-type="float" office:value="%r"><text:p>%r</text:p></table:table-cell>' % (v, v)
    if isinstance(v, datetime.datetime):
        return ('<table:table-cell office:value-type="date" office:date-value="%s"><text:p>x</text:p>'
                "</table:table-cell>" % v.isoformat())
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % v.replace(
        "  ", '<text:s text:c="2"/>')


def write_ods(path):
    tables = []
    for name, cells in SHEETS:
        rows = []
        height = max((r for r, _ in cells), default=0)
        width = max((c for _, c in cells), default=0)
        for r in range(1, height + 1):
            line = [ods_cell(cells.get((r, c))) for c in range(1, width + 1)]
            rows.append("<table:table-row>%s"
                        '<table:table-cell table:number-columns-repeated="16000"/></table:table-row>' % "".join(line))
        # the trailing empty rows a spreadsheet program writes
        rows.append('<table:table-row table:number-rows-repeated="1048000">'
                    '<table:table-cell table:number-columns-repeated="16384"/></table:table-row>')
        tables.append('<table:table table:name="%s">%s</table:table>' % (name, "".join(rows)))
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
               'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
               'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0">'
               "<office:body><office:spreadsheet>%s</office:spreadsheet></office:body></office:document-content>"
               % "".join(tables))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", content)


def write_xls(path):
    import xlwt
    wb = xlwt.Workbook()
    dated = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    for name, cells in SHEETS:
        ws = wb.add_sheet(name)
        for (r, c), v in cells.items():
            if v is DIV0:
                ws.row(r - 1).set_cell_error(c - 1, "#DIV/0!")
            elif isinstance(v, datetime.datetime):
                ws.write(r - 1, c - 1, v, dated)
            else:
                ws.write(r - 1, c - 1, v)
    wb.save(str(path))


WRITERS = {"xlsx": write_xlsx, "ods": write_ods, "xls": write_xls}


@pytest.fixture(scope="module", params=sorted(WRITERS))
def book(request, tmp_path_factory):
    path = tmp_path_factory.mktemp("workbook") / ("book." + request.param)
    WRITERS[request.param](path)
    return path


def test_sheets_are_tables_in_workbook_order(book):
    doc = fresh(book)
    assert doc.format == "xlsx"  # the one reader of every workbook kind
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


def test_dates(book):
    doc = fresh(book)
    if book.suffix == ".ods":
        # OpenDocument stores dates as ISO text, kept as it stands
        assert doc.values("/Kinds/2::when") == ["1970-01-01T12:00:00"]
        return
    assert doc.values("/Kinds/2::when") == [datetime.datetime(1970, 1, 1, 12, tzinfo=UTC)]
    # serials before 1900-03-01 keep their calendar day
    assert doc.values("/Kinds/2::early") == [datetime.datetime(1900, 1, 15, tzinfo=UTC)]


def test_chart_sheets_are_not_listed(tmp_path):
    from openpyxl.chart import BarChart, Reference
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for row in [["n"], [1], [2]]:
        ws.append(row)
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=1, min_row=1, max_row=3), titles_from_data=True)
    wb.create_chartsheet("Chart", 0).add_chart(chart)
    path = tmp_path / "chart.xlsx"
    wb.save(path)
    with zipfile.ZipFile(path) as z:
        assert any(n.startswith("xl/chartsheets/") for n in z.namelist())
    doc = fresh(path)
    assert doc.nodes("/*") == ["/Data"]
    assert doc.values("/Data/*::n") == [1, 2]


SPANS = [
    # an elapsed-time format shows a span of time, whatever the date system
    ("[h]:mm:ss", 30 / 24 + 15 / 1440, datetime.timedelta(hours=30, minutes=15)),
    ("[mm]:ss", 90.5 / 1440, datetime.timedelta(minutes=90, seconds=30)),
    ("[s]", 1 / 86400 * 4000, datetime.timedelta(seconds=4000)),
    ("[Red][h]:mm", 2.5, datetime.timedelta(hours=60)),
    # a time of day and a coloured number are no spans
    ("h:mm", 25569.25, datetime.datetime(1970, 1, 1, 6, tzinfo=UTC)),
    ("[Magenta]0.00", 2.5, 2.5),
    ("[Blue]#,##0", 3.0, 3),
]


@pytest.mark.parametrize("suffix", ["xlsx", "xls"])
def test_elapsed_time_formats_give_durations(tmp_path, suffix):
    path = tmp_path / ("spans." + suffix)
    if suffix == "xlsx":
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "S"
        for column, (code, number, _) in enumerate(SPANS, 1):
            ws.cell(1, column).value = "c%d" % column
            ws.cell(2, column).value = number
            ws.cell(2, column).number_format = code
        wb.save(path)
    else:
        import xlwt
        wb = xlwt.Workbook()
        ws = wb.add_sheet("S")
        for column, (code, number, _) in enumerate(SPANS):
            ws.write(0, column, "c%d" % (column + 1))
            ws.write(1, column, number, xlwt.easyxf(num_format_str=code))
        wb.save(str(path))
    values = fresh(path).values("/S/2/*::")
    assert values == [expected for _, _, expected in SPANS]
    assert [type(v) for v in values] == [type(expected) for _, _, expected in SPANS]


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


def test_1904_legacy_workbook_dates(tmp_path):
    import xlwt
    wb = xlwt.Workbook()
    wb.dates_1904 = True
    ws = wb.add_sheet("D")
    ws.write(0, 0, "when")
    ws.write(1, 0, datetime.datetime(2024, 2, 29, 6, 30), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm"))
    path = tmp_path / "mac.xls"
    wb.save(str(path))
    assert fresh(path).values("/D/2::when") == [datetime.datetime(2024, 2, 29, 6, 30, tzinfo=UTC)]


def legacy_book(path, cells):
    import xlwt
    wb = xlwt.Workbook()
    ws = wb.add_sheet("S")
    for (r, c), v in cells.items():
        ws.write(r, c, v)
    wb.save(str(path))
    return path


def test_legacy_formulas_and_long_texts(tmp_path):
    import xlwt
    # shared strings that run on in CONTINUE records, one byte and two bytes a character
    narrow_text = "\u00e9t\u00e9 " * 3000
    wide_text = "\u20ac\u00e9 " * 5000
    path = legacy_book(tmp_path / "f.xls", {(0, 0): "a", (0, 1): "b", (0, 2): "c", (0, 3): "d",
                                            (1, 0): xlwt.Formula("1+1"), (1, 1): narrow_text,
                                            (1, 2): wide_text, (1, 3): "\u65e5\u672c"})
    doc = fresh(path)
    # the writer stores an empty text as a formula's last result
    assert doc.values("/S/2::a") == [""]
    assert doc.values("/S/2::b") == [narrow_text]
    assert doc.values("/S/2::c") == [wide_text]
    assert doc.values("/S/2::d") == ["\u65e5\u672c"]


def patched(data, find, replace):
    at = data.find(find)
    assert at >= 0
    return data[:at] + replace + data[at + len(find):]


def test_hostile_legacy_workbooks_fail_the_open(tmp_path):
    good = legacy_book(tmp_path / "g.xls", {(0, 0): "k", (1, 0): 1}).read_bytes()
    # the globals' BOF record, whose next record becomes a FILEPASS
    bof = b"\x09\x08\x10\x00\x00\x06\x05\x00"
    at = good.find(bof) + len(bof) + 12
    cases = [
        (b"plain text, not a compound file" * 20, "not a readable xls workbook: no compound-file signature"),
        (good[:at] + b"\x2f\x00" + good[at + 2:], "the workbook is protected by a password"),
        (good[:1500], "opening workbook: "),
    ]
    for data, message in cases:
        path = tmp_path / "h.xls"
        path.write_bytes(data)
        with pytest.raises(ValueError) as raised:
            fresh(path)
        assert str(raised.value).startswith("opening workbook: ")
        assert message in str(raised.value)


def test_a_legacy_sheet_past_the_stream_is_left_out(tmp_path):
    import xlwt
    wb = xlwt.Workbook()
    for name in ("One", "Two"):
        wb.add_sheet(name).write(0, 0, name)
    path = tmp_path / "two.xls"
    wb.save(str(path))
    data = path.read_bytes()
    # the BOUNDSHEET of Two: its offset, visibility, kind and name
    entry = b"\x00\x00\x03\x00Two"
    at = data.find(entry)
    assert at >= 4
    path.write_bytes(data[:at - 4] + b"\xf0\xff\xff\x7f" + data[at:])
    doc = fresh(path)
    assert doc.nodes("/*") == ["/One"]
    assert doc.values("/One::::columns") == [["One"]]


def test_damaged_legacy_workbook(tmp_path, book):
    if book.suffix != ".xls":
        pytest.skip("legacy workbooks only")
    cut = tmp_path / "cut.xls"
    cut.write_bytes(book.read_bytes()[:1500])
    with pytest.raises(ValueError) as raised:
        fresh(cut)
    assert str(raised.value).startswith("opening workbook: ")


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
    ('<worksheet><sheetData><row><c r="A1"><v>1</v></c>', None,
     "xl/worksheets/sheet1.xml: the element 'row' is not closed"),
])
def test_hostile_packages_fail_the_open(tmp_path, sheet, shared, message):
    path = write_package(tmp_path / "h.xlsx", sheet, shared)
    with pytest.raises(ValueError) as raised:
        fresh(path)
    assert str(raised.value).startswith("opening workbook: ")
    assert message in str(raised.value)


@pytest.mark.parametrize("suffix, members, damaged", [
    ("xlsx", {"xl/workbook.xml": b'<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
                                 b"</sheets></workbook>",
              "xl/_rels/workbook.xml.rels": b'<Relationships><Relationship Id="rId1" '
                                            b'Target="worksheets/sheet1.xml"/></Relationships>',
              "xl/worksheets/sheet1.xml": b"<worksheet><sheetData/></worksheet>"}, "xl/_rels/workbook.xml.rels"),
    ("ods", {"content.xml": b"<office:document-content/>"}, "content.xml"),
])
def test_a_part_shorter_than_declared_is_named_once(tmp_path, suffix, members, damaged):
    from archive_kit import zip_bytes
    entries = [{"name": name.encode(), "data": data, **({"size": 697} if name == damaged else {})}
               for name, data in members.items()]
    path = tmp_path / ("short." + suffix)
    path.write_bytes(zip_bytes(entries))
    with pytest.raises(ValueError) as raised:
        fresh(path)
    assert str(raised.value) == "opening workbook: %s: content is not the declared 697 bytes" % damaged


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


def write_content(path, body):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("content.xml", '<office:document-content><office:body><office:spreadsheet>'
                   '<table:table table:name="S">%s</table:table></office:spreadsheet></office:body>'
                   "</office:document-content>" % body)
    return path


@pytest.mark.parametrize("body, message", [
    # a filled cell repeated over the whole grid
    ('<table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384" '
     'office:value-type="float" office:value="1"/></table:table-row>',
     "sheet 'S': its used range exceeds 50000000 cells"),
    ('<table:table-row><table:table-cell office:value-type="string"><text:p>&e;</text:p></table:table-cell>'
     "</table:table-row>", "content.xml: undeclared entity 'e'"),
    ("<table:table-row><table:table-cell>", "content.xml: the end tag '</table:table>' does not match"),
])
def test_hostile_spreadsheets_fail_the_open(tmp_path, body, message):
    with pytest.raises(ValueError) as raised:
        fresh(write_content(tmp_path / "h.ods", body))
    assert str(raised.value).startswith("opening workbook: ")
    assert message in str(raised.value)


def test_spreadsheet_cells_read_their_own_paragraphs_only(tmp_path):
    import odf.opendocument as odf
    from odf.draw import Frame, Image, TextBox
    from odf.office import Annotation
    from odf.table import Table, TableCell, TableRow
    from odf.text import P

    def cell(*children, **attributes):
        c = TableCell(**attributes)
        for child in children:
            c.addElement(child)
        return c

    def holding(element, *children):
        for child in children:
            element.addElement(child)
        return element

    def image():
        return holding(Frame(width="1cm", height="1cm"), holding(Image(href="Pictures/p.png"), P()))

    book = odf.OpenDocumentSpreadsheet()
    sheet = Table(name="S")
    rows = [
        [cell(P(text="k"), valuetype="string"), cell(P(text="n"), valuetype="string")],
        [cell(holding(Annotation(), P(text="This is annotation of a.1")), P(text="cell a.1"), valuetype="string"),
         cell(holding(Annotation(), P(text="a note")), P(text="1"), valuetype="float", value="1"), cell(image())],
        [cell(holding(Frame(width="1cm", height="1cm"), holding(TextBox(), P(text="boxed"))), P(text="own")),
         cell(image(), P(text="2"), valuetype="float", value="2")],
        [cell(image())],
    ]
    for cells in rows:
        sheet.addElement(holding(TableRow(), *cells))
    book.spreadsheet.addElement(sheet)
    path = tmp_path / "notes.ods"
    book.save(str(path))
    doc = fresh(path)
    # the images in the third column and the last row make no cells of the range
    assert doc.values("/S::::columns") == [["k", "n"]]
    assert doc.values("/S/*::k") == ["cell a.1", "own"]
    assert doc.values("/S/*::n") == [1, 2]


def test_a_table_inside_a_spreadsheet_cell_is_no_part_of_its_row(tmp_path):
    doc = fresh(write_content(tmp_path / "nested.ods",
                              "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell>"
                              "<table:table-cell><text:p>b</text:p></table:table-cell></table:table-row>"
                              "<table:table-row><table:table-cell><text:p>1</text:p></table:table-cell>"
                              "<table:table-cell><table:table><table:table-row><table:table-cell>"
                              "<text:p>inner</text:p></table:table-cell></table:table-row></table:table>"
                              "<text:p>2</text:p></table:table-cell></table:table-row>"))
    assert doc.values("/S::::columns") == [["a", "b"]]
    assert doc.values("/S/2/*::") == ["1", "2"]


# Opens the workbook under a memory limit and prints what the queries give.
BOUNDED_OPEN = LIMIT_SOURCE + """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_CPU, (60, 60))
import _tolvo
limit_memory(400)
doc = _tolvo.open(sys.argv[1], no_graft=True)
print(json.dumps([doc.values(q) for q in sys.argv[2:]]))
"""

FLOAT = '<table:table-cell office:value-type="float" office:value="%d"/>'


@pytest.mark.parametrize("body, queries, expected", [
    # one row of values repeated ten million times
    ('<table:table-row>' + '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' * 2
     % ("v", "w") + '</table:table-row><table:table-row table:number-rows-repeated="10000000">' + FLOAT % 7
     + '<table:table-cell table:number-columns-repeated="2" office:value-type="string"><text:p>x</text:p>'
     "</table:table-cell></table:table-row>",
     ["/S::::columns", "/S::::n-rows", "/S/2::v", "/S/5000000/*::", "/S/10000001/*::", "/S/10000002::v",
      "/S/10000001::::rowid"],
     [[["v", "w", "c3"]], [10000000], [7], [7, "x", "x"], [7, "x", "x"], [], [10000001]]),
    # ten million empty rows between the header and the one row below them
    ('<table:table-row><table:table-cell table:number-columns-repeated="3" office:value-type="string">'
     '<text:p>h</text:p></table:table-cell></table:table-row>'
     '<table:table-row table:number-rows-repeated="10000000"><table:table-cell table:number-columns-repeated="1024"/>'
     '</table:table-row><table:table-row>' + FLOAT % 1 + FLOAT % 2 + "</table:table-row>",
     ["/S::::columns", "/S::::n-rows", "/S/9999999/*::", "/S/10000002/*::", "/S/10000002::c2"],
     [[["h", "c2", "c3"]], [10000001], [], [1, 2], [2]]),
    # the header row itself repeated, its columns repeated wide
    ('<table:table-row table:number-rows-repeated="12000"><table:table-cell table:number-columns-repeated="4000" '
     'office:value-type="float" office:value="5"/></table:table-row>',
     ["/S::::n-rows", "/S::::columns", "/S/12000::c4000", "/S/7::5"],
     [[11999], [["5"] + ["c%d" % n for n in range(2, 4001)]], [5], [5]]),
])
def test_repeated_rows_and_cells_are_held_once(tmp_path, body, queries, expected):
    import json
    import subprocess
    import sys
    path = write_content(tmp_path / "runs.ods", body)
    assert path.stat().st_size < 1000
    run = subprocess.run([sys.executable, "-c", BOUNDED_OPEN, str(path), *queries], capture_output=True, text=True,
                         env=child_env(400, {"PYTHONPATH": _tolvo.__file__.rsplit("/", 1)[0]}))
    assert run.returncode == 0, run.stderr[-2000:]
    assert json.loads(run.stdout) == expected


def test_spreadsheet_repeats_and_paragraphs(tmp_path):
    doc = fresh(write_content(tmp_path / "r.ods",
                              '<table:table-row><table:table-cell table:number-columns-repeated="2" '
                              'office:value-type="string"><text:p>k</text:p></table:table-cell></table:table-row>'
                              '<table:table-row table:number-rows-repeated="2"><table:table-cell><text:p>a</text:p>'
                              "<text:p>b<text:tab/>c</text:p></table:table-cell>"
                              '<table:table-cell office:value-type="percentage" office:value="0.25"/>'
                              "</table:table-row>"))
    assert doc.values("/S::::columns") == [["k", "c2"]]
    assert doc.values("/S/*::k") == ["a\nb\tc", "a\nb\tc"]
    assert doc.values("/S/3::c2") == [0.25]
