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

import peers


def run_side(code, path):
    """(paragraph count or None, wall seconds, peak RSS KiB, error lines or None)."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".peak") as peak_file:
        start = time.perf_counter()
        child = subprocess.run(peers.with_peak([sys.executable, "-c", f"PATH = {path!r}\n" + code], peak_file),
                               capture_output=True, text=True)
        elapsed = time.perf_counter() - start
        rss_kib = peers.peak_bytes(peak_file) // 1024
    if child.returncode != 0:
        return None, elapsed, rss_kib, child.stderr.strip().splitlines()[-1:] or ["failed"]
    return int(child.stdout.strip()), elapsed, rss_kib, None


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
