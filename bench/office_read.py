"""What bench/docx_read_bench.py and bench/odt_read_bench.py share: each
reader runs in a child process of its own over one generated package and
prints how many paragraphs it gathered; its wall time and peak RSS are
reported with the throughput in MB of the package's main XML member.
"""
import os
import subprocess
import sys
import tempfile
import time


def run_side(code, path):
    """(paragraph count or None, wall seconds, peak RSS KiB, error lines or None)."""
    start = time.perf_counter()
    child = subprocess.Popen([sys.executable, "-c", f"PATH = {path!r}\n" + code],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # wait4 gives this child's own peak; its answer is one short line.
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    out, err = child.stdout.read(), child.stderr.read()
    if status != 0:
        return None, elapsed, usage.ru_maxrss, err.strip().splitlines()[-1:] or ["failed"]
    return int(out.strip()), elapsed, usage.ru_maxrss, None


def main(sides, generate, file_name, member):
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, file_name)
        size, paragraphs = generate(path, megabytes)
        print(f"{member}: {size / 1e6:.1f} MB, {paragraphs} paragraphs")
        times = {}
        for side, code in sides.items():
            count, elapsed, rss_kib, error = run_side(code, path)
            if error:
                print(f"{side:12s} failed: {error[0]}")
                continue
            assert count == paragraphs, (side, count)
            times[side] = elapsed
            print(f"{side:12s} {elapsed:8.2f} s  {size / 1e6 / elapsed:8.1f} MB/s  peak RSS {rss_kib / 1024:8.1f} MiB")
        for side in times:
            if side != "tolvo" and "tolvo" in times:
                print(f"ratio tolvo / {side}: {times['tolvo'] / times[side]:.2f}")
