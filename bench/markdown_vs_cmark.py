"""Reads a generated Markdown file of about 6 MB (or the megabytes given) as whole processes,
Tolvo against the `cmark-gfm` program, alternating, and prints the wall times.

Tolvo's process starts the interpreter, imports the module, opens the file under `text:` and
answers one job; cmark-gfm's reads the same file with the same extensions (tables,
strikethrough, task lists; it has no footnote switch, so it does less) and renders all of it
to HTML. Each side reads the whole file and gives the whole of its answer:
  paragraphs  Tolvo: the text of every paragraph (their number and UTF-8 bytes printed);
              the peer's answer checked against it: the number of its <p> elements;
  headings    Tolvo: the number of sections (each opened by a heading); the peer's: the
              number of its <h2> elements.
The answers are checked once before the timed runs; then each side runs ROUNDS times (default
15), one after the other, its output going to /dev/null, and the best and median wall times and
their ratios are printed.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/markdown_vs_cmark.py [megabytes [rounds [crlf]]]
("crlf" ends every line with CR LF, as a text written on Windows does).
With TOLVO_BEFORE naming the folder of another build's module, that build runs too, as "before",
in the same rounds, its answer checked against Tolvo's. It is a benchmark, not a test: it prints the figures.
"""
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402
from prose_read_bench import document  # noqa: E402

TOLVO_WORKER = """
import sys, _tolvo
job, path = sys.argv[1:3]
doc = _tolvo.open("text:" + path)
if job == "paragraphs":
    texts = doc.values("//paragraph::text")
    print(len(texts), sum(len(t.encode()) for t in texts))
else:
    print(doc.value("//section @| count"))
"""

EXTENSIONS = ["-e", "table", "-e", "strikethrough", "-e", "tasklist"]


def argvs(job, path):
    peer = ["cmark-gfm", *EXTENSIONS, path]
    sides = {"tolvo": [sys.executable, "-c", TOLVO_WORKER, job, path], "cmark-gfm": peer}
    before = os.environ.get("TOLVO_BEFORE")
    if before:
        sides["before"] = ["env", f"PYTHONPATH={before}", *sides["tolvo"]]
    return sides


def answers(job, path):
    sides = argvs(job, path)
    ours = subprocess.run(sides["tolvo"], capture_output=True, text=True, check=True).stdout.split()
    html = subprocess.run(sides["cmark-gfm"], capture_output=True, text=True, check=True).stdout
    theirs = html.count("<p>") if job == "paragraphs" else html.count("<h2>")
    if int(ours[0]) != theirs:
        sys.exit(f"{job}: Tolvo answers {ours[0]}, cmark-gfm {theirs}")
    if "before" in sides:
        earlier = subprocess.run(sides["before"], capture_output=True, text=True, check=True).stdout.split()
        if earlier != ours:
            sys.exit(f"{job}: Tolvo answers {' '.join(ours)}, the build before {' '.join(earlier)}")
    return " ".join(ours)


def main():
    megabytes = float(sys.argv[1]) if len(sys.argv) > 1 else 6
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "bench.md")
        # "crlf" writes the lines as a text made on Windows ends them.
        newline = "\r\n" if "crlf" in sys.argv[3:] else "\n"
        with open(path, "w", encoding="utf-8", newline=newline) as out:
            out.write(document(megabytes))
        size = os.path.getsize(path) / 1e6
        for job in ("paragraphs", "headings"):
            answer = answers(job, path)
            sides = argvs(job, path)
            runs = {name: [] for name in sides}
            for round_ in range(rounds):
                # Each side goes first in every other round, so neither always meets a cold cache.
                order = list(sides) if round_ % 2 == 0 else list(reversed(sides))
                for name in order:
                    runs[name].append(peers.measured(sides[name])[:3])
            print(f"{job} ({size:.1f} MB, answer {answer}, {rounds} runs each, alternating)")
            for name, measures in runs.items():
                walls = [m[0] for m in measures]
                print(f"  {name:<10} best {min(walls) * 1e3:7.1f} ms  median {statistics.median(walls) * 1e3:7.1f} ms"
                      f"  CPU {statistics.median(m[1] for m in measures) * 1e3:7.1f} ms"
                      f"  peak {max(m[2] for m in measures) / 2**20:6.1f} MiB")
            theirs = [m[0] for m in runs["cmark-gfm"]]
            for name in ("tolvo", "before"):
                if name not in runs:
                    continue
                ours = [m[0] for m in runs[name]]
                print(f"  {name} / cmark-gfm: best {min(ours) / min(theirs):.2f}x, "
                      f"median {statistics.median(ours) / statistics.median(theirs):.2f}x")


if __name__ == "__main__":
    main()
