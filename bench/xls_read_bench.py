"""Times Tolvo's legacy workbook reader against xlrd (Debian's python3-xlrd)
on one generated .xls of about 10 MB (or the MB given), in the same run.

The workbook, written with xlwt, has sheets of 65,535 data rows under a
header; each row holds a shared string, a float, an integer, a date and a
bool. Each side runs in a child process of its own, which reads every cell
and prints the number of data rows; the child's wall time and peak RSS are
reported with the throughput in MB of the file per second.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/xls_read_bench.py [MB]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import datetime
import os
import subprocess
import sys
import tempfile

import office_read

SIDES = {
    "tolvo": """
import _tolvo
doc = _tolvo.open(PATH, no_graft=True)
print(len(doc.values("/*/*::b")))
""",
    "xlrd": """
import xlrd
book = xlrd.open_workbook(PATH)
rows = 0
for sheet in book.sheets():
    for r in range(1, sheet.nrows):
        values = sheet.row_values(r)
        if sheet.cell_type(r, 3) == xlrd.XL_CELL_DATE:
            xlrd.xldate_as_datetime(values[3], book.datemode)
        rows += 1
print(rows)
""",
}


def generate(path, megabytes):
    import xlwt
    wb = xlwt.Workbook()
    dated = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm")
    rows, sheet_index = 0, 0
    start = datetime.datetime(2020, 1, 1)
    # about 50 bytes a row in the file
    wanted = megabytes * 1_000_000 // 50
    while rows < wanted:
        ws = wb.add_sheet("S%d" % sheet_index)
        for c, name in enumerate("abcde"):
            ws.write(0, c, name)
        for r in range(1, 65536):
            if rows >= wanted:
                break
            ws.write(r, 0, "name %d" % (rows % 5000))
            ws.write(r, 1, rows * 0.25)
            ws.write(r, 2, rows)
            ws.write(r, 3, start + datetime.timedelta(minutes=rows), dated)
            ws.write(r, 4, rows % 2 == 0)
            rows += 1
        sheet_index += 1
    wb.save(path)
    return os.path.getsize(path), rows


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "book.xls")
        # written by a child, so that the writer's memory is not in the
        # peak RSS the readers' children inherit from this process
        made = subprocess.run([sys.executable, __file__, "--generate", path, str(megabytes)],
                              check=True, capture_output=True, text=True)
        size, rows = (int(x) for x in made.stdout.split())
        print(f"book.xls: {size / 1e6:.1f} MB, {rows} data rows")
        times = {}
        for side, code in SIDES.items():
            count, elapsed, rss_kib, error = office_read.run_side(code, path)
            if error:
                print(f"{side:6s} failed: {error[0]}")
                continue
            assert count == rows, (side, count)
            times[side] = elapsed
            print(f"{side:6s} {elapsed:8.2f} s  {size / 1e6 / elapsed:8.1f} MB/s  peak RSS {rss_kib / 1024:8.1f} MiB")
        if "tolvo" in times and "xlrd" in times:
            print(f"ratio tolvo / xlrd: {times['tolvo'] / times['xlrd']:.2f}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--generate"]:
        print(*generate(sys.argv[2], int(sys.argv[3])))
    else:
        main()
