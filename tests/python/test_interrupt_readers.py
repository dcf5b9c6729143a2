# Ctrl-C while a reader of a large document runs (XML, YAML, plain text, a PDF read as text,
# Markdown, Org and TEI read through koine:), Ctrl-C on a thread other than the main one, and the
# MemoryError of a call that runs out of its address space. Each case runs in a child process;
# a fixture is sized so that its whole read takes several times the bound a stop must keep.
import re
import signal
import threading
import time

import pytest

from hostile_kit import child, finish
from memory_limit import SANITIZED
from test_interrupt import LATENCY, test_ctrl_c_stops_a_long_call_at_once as stops_at_once

# Each writes `path` in `folder`, in the shape its producers write: a data export, a YAML list of
# records, a text of paragraphs, a PDF of many pages of lines, a Markdown book, an Org book, a TEI
# edition.
XML = """
import os
path = os.path.join(folder, "big.xml")
block = "".join(f'<item id="{i}"><name>name {i}</name><value>{i}</value></item>' for i in range(10_000))
with open(path, "w") as out:
    out.write('<?xml version="1.0"?><items>')
    for _ in range(600):
        out.write(block)
    out.write("</items>")
"""
YAML = """
import os
path = os.path.join(folder, "big.yaml")
block = "".join(f"- id: {i}\\n  name: name {i}\\n  tags: [1, 2]\\n" for i in range(10_000))
with open(path, "w") as out:
    for _ in range(150):
        out.write(block)
"""
TEXT = """
import os
path = os.path.join(folder, "big.txt")
with open(path, "w") as out:
    for _ in range(600):
        out.write("One line of a paragraph here.\\nAnother line of it.\\n\\n" * 20_000)
"""
PDF = """
import os
path = os.path.join(folder, "big.pdf")
pages, parts, offsets, at = 22_800, [b"%PDF-1.4\\n"], [], 9
def put(number, body):
    global at
    offsets.append(at)
    piece = b"%d 0 obj\\n" % number + body + b"\\nendobj\\n"
    parts.append(piece)
    at += len(piece)
put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
put(2, b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (4 + 2 * k) for k in range(pages)) +
       b"] /Count %d >>" % pages)
put(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
for k in range(pages):
    put(4 + 2 * k, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                   b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * k))
    content = b"".join(b"BT /F1 12 Tf 72 %d Td (Page %d, line %d of the text) Tj ET\\n" % (740 - 22 * j, k, j)
                       for j in range(60))
    put(5 + 2 * k, b"<< /Length %d >>\\nstream\\n" % len(content) + content + b"\\nendstream")
parts.append(b"xref\\n0 %d\\n0000000000 65535 f \\n" % (len(offsets) + 1))
parts.append(b"".join(b"%010d 00000 n \\n" % o for o in offsets))
parts.append(b"trailer\\n<< /Size %d /Root 1 0 R >>\\nstartxref\\n%d\\n%%%%EOF\\n" % (len(offsets) + 1, at))
with open(path, "wb") as out:
    out.write(b"".join(parts))
"""
# One page drawn with 7.5 million line segments (a site plan, a map): 250 MB of content once
# inflated, under a caption.
DRAWING = """
import os, zlib
path = os.path.join(folder, "plan.pdf")
content = zlib.compress(b"BT /F1 12 Tf 72 740 Td (Site plan) Tj ET\\n" +
                        b"1 0 0 1 0 0 cm 10 10 m 20 20 l S\\n" * 7_500_000)
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
           b"/Contents 5 0 R >>",
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
           b"<< /Length %d /Filter /FlateDecode >>\\nstream\\n" % len(content) + content + b"\\nendstream"]
out, offsets = b"%PDF-1.4\\n", []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\\n" % number + body + b"\\nendobj\\n"
xref = len(out)
out += b"xref\\n0 6\\n0000000000 65535 f \\n" + b"".join(b"%010d 00000 n \\n" % o for o in offsets)
out += b"trailer\\n<< /Size 6 /Root 1 0 R >>\\nstartxref\\n%d\\n%%%%EOF\\n" % xref
with open(path, "wb") as file:
    file.write(out)
"""
MARKDOWN = """
import os
path = os.path.join(folder, "big.md")
with open(path, "w") as out:
    for _ in range(50):
        out.write("# Part\\n\\nOne *sentence* here. Another one there!\\n\\n- item one\\n- item two\\n\\n" * 10_000)
"""
ORG = """
import os
path = os.path.join(folder, "big.org")
with open(path, "w") as out:
    for _ in range(50):
        out.write("* Part\\n\\nOne /sentence/ with [[https://e.org/a][a link]] here. Another *one* there!\\n\\n"
                  "- item one\\n- item two\\n\\n" * 10_000)
"""
TEI = """
import os
path = os.path.join(folder, "big.xml")
with open(path, "w") as out:
    out.write('<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc><titleStmt><title>T</title>'
              '</titleStmt></fileDesc></teiHeader><text><body>')
    for _ in range(60):
        out.write('<div type="chapter"><head>One</head><p>Some <hi rend="bold">text</hi> here.</p>'
                  '<p>More text.</p></div>' * 10_000)
    out.write("</body></text></TEI>")
"""

# Read alone, each of these takes several times the bound on a loaded machine (5 to 8 s on one of
# 15 cores under a load of 12); the signal comes half a second in unless a row says otherwise.
# A folder's text file is read when a query first reaches it: once stopped, the next query reads
# it again whole rather than keeping what the stopped reading had made.
GRAFTED_TEXT = TEXT.replace("range(600)", "range(250)") + "doc = _tolvo.open(folder, graft=True)\n"
READERS = [
    ("an XML export", XML, "_tolvo.open(path)", "", [], 3000, 0.5),
    ("a YAML list of records", YAML, "_tolvo.open(path)", "", [], 3000, 0.5),
    ("a plain text of paragraphs", TEXT, "_tolvo.open(path)", "", [], 3000, 0.5),
    ("a plain text read for a query of its folder", GRAFTED_TEXT, 'doc.values("/big.txt/paragraph[1]::text")',
     'print(doc.values("/big.txt/paragraph @| count"))', ["[5000000]"], 3000, 0.5),
    ("the text of a PDF of 22,800 pages", PDF, '_tolvo.open("text:" + path)', "", [], 3000, 0.5),
    # Its pages are listed before the first is read, and a stopped reading's objects are let go
    # after it: a signal that comes while they are listed, or late, stops it as soon.
    ("the text of a PDF of 22,800 pages, while its pages are listed", PDF, '_tolvo.open("text:" + path)', "", [],
     3000, 0.1),
    ("the text of a PDF of 22,800 pages, late in its pages", PDF, '_tolvo.open("text:" + path)', "", [], 3000, 3.0),
    ("the text of a one-page PDF drawing", DRAWING, '_tolvo.open("text:" + path)', "", [], 3000, 0.5),
    ("a Markdown book through koine:", MARKDOWN, '_tolvo.open("koine:" + path)', "", [], 3000, 0.5),
    ("a TEI edition through koine:", TEI, '_tolvo.open("koine:" + path)', "", [], 3000, 0.5),
    ("an Org book of links and emphasis through koine:", ORG, '_tolvo.open("koine:" + path)', "", [], 3000, 0.5),
]


@pytest.mark.parametrize("label, setup, call, after, expected, memory_mib, wait", READERS, ids=[r[0] for r in READERS])
def test_ctrl_c_stops_a_large_reading_at_once(tmp_path, label, setup, call, after, expected, memory_mib, wait):
    # The file goes with the child: a run keeps the folders of its last tests.
    stops_at_once(tmp_path, label, setup, call, after + "\nos.remove(path)", expected, memory_mib, wait)


# The worker's call holds the interpreter: without the module's own count of SIGINTs the main
# thread's handler could not run before the whole reading ended. The worker's call ends with a
# KeyboardInterrupt of its own, and the main thread's follows as soon as the worker lets go.
THREADED = """
import threading, time
outcome = []
def work():
    try:
        {call}
        outcome.append("finished")
    except KeyboardInterrupt as e:
        outcome.append("stopped: " + str(e))
    outcome.append(time.monotonic())
    done.set()
# Python 3.11's join() may return at once once a KeyboardInterrupt broke an earlier join: the end
# of the worker is awaited on an event of its own.
done = threading.Event()
worker = threading.Thread(target=work)
print("started", flush=True)
try:
    # The worker may take the interpreter before start() returns.
    worker.start()
    worker.join()
    print("not interrupted")
except KeyboardInterrupt:
    print(time.monotonic())
done.wait()
print(outcome[0])
print(outcome[1])
{after}
"""


@pytest.mark.parametrize("label, setup, call, after, expected", [
    ("an XML export opened by a worker", XML, "_tolvo.open(path)", "", []),
    # A call the worker starts after the stop runs whole.
    ("a YAML list read by a worker, then a small read", YAML, "_tolvo.open(path)",
     'print(_tolvo.loads("[1, 2]", "json").values("/* @| count"))', ["[2]"]),
], ids=["xml", "yaml then json"])
def test_ctrl_c_stops_a_call_on_another_thread_at_once(tmp_path, label, setup, call, after, expected):
    setup = f"folder = {str(tmp_path)!r}\n" + setup
    process = child(THREADED.format(call=call, after=after), memory_mib=3000, cpu_seconds=120, setup=setup)
    assert process.stdout.readline() == "started\n"
    threading.Event().wait(0.5)
    sent = time.monotonic()
    process.send_signal(signal.SIGINT)
    lines = finish(process)
    assert lines[1] == "stopped: Ctrl-C (SIGINT) stopped this call on a thread other than the main one", label
    assert float(lines[2]) - sent < LATENCY, label
    # The main thread's KeyboardInterrupt came once the worker's call had ended.
    assert float(lines[0]) - sent < LATENCY + 0.5, label
    assert lines[3:] == expected, label


# A program that takes SIGINT with a handler of its own (to shut down once its work is done) keeps
# its worker's call running: the handler runs once the call lets go of the interpreter.
OWN_HANDLER = YAML.replace("range(150)", "range(40)") + """
import signal
caught = []
signal.signal(signal.SIGINT, lambda number, frame: caught.append(number))
"""


def test_a_program_that_handles_sigint_itself_keeps_its_worker_running(tmp_path):
    setup = f"folder = {str(tmp_path)!r}\n" + OWN_HANDLER
    body = THREADED.format(call='_tolvo.open(path).values("/* @| count")', after="print(caught)")
    process = child(body, memory_mib=3000, cpu_seconds=120, setup=setup)
    assert process.stdout.readline() == "started\n"
    threading.Event().wait(0.5)
    process.send_signal(signal.SIGINT)
    lines = finish(process)
    assert lines[0] == "not interrupted"
    assert lines[1] == "finished"
    assert lines[3] == f"[{int(signal.SIGINT)}]"


# Under an address-space limit the MemoryError names where memory ran out (a reader, a stage, the
# path) and how much the allocation that failed asked for.
MEMORY = """
try:
    {call}
    print("finished")
except MemoryError as e:
    print(e)
"""
RECORDS = """
n = 1_000_000
doc = _tolvo.loads("[" + ",".join('{"x": %d}' % ((i * 7919) % n) for i in range(n)) + "]", "json")
"""
XML_TEXT = """
text = "<r>" + "".join(f'<e a="{i}"><n>name {i}</n></e>' for i in range(300_000)) + "</r>"
"""
SIZE = r": an allocation of [\d,]+ bytes \([\d.]+ [MG]iB\) failed"


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's allocator, not an address-space limit, bounds its memory")
@pytest.mark.parametrize("label, setup, call, pattern", [
    ("an XML text too large for the room", XML_TEXT, '_tolvo.loads(text, "xml")',
     r"out of memory in the reader of xml(" + SIZE + ")?"),
    ("the path over a million records", RECORDS, 'doc.values("/* @| sort_by(::x) @| count")',
     r"out of memory in (the path of the query|the stage @\| sort_by)" + SIZE),
], ids=["xml reader", "path and sort"])
def test_a_memory_error_says_what_ran_out(label, setup, call, pattern):
    lines = finish(child(MEMORY.format(call=call), memory_mib=30, cpu_seconds=60, setup=setup))
    assert re.fullmatch(pattern, lines[-1]), (label, lines)
