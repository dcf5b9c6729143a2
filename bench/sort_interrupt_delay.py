"""How long after Ctrl-C a long sort gives its KeyboardInterrupt: `/* @| sort_by((::v)) @| count`
over 3 x 10^6 records (or the millions given), SIGINT sent from a timer at several points of the
sort. It prints each delay, from the signal to the exception, and the time the same query takes
when it runs to its end; then the document answers once more, to show it is still whole.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/sort_interrupt_delay.py [millions]
It is a measurement, not a test.
"""
import os
import random
import signal
import sys
import threading
import time

import _tolvo

QUERY = "/* @| sort_by((::v)) @| count"


def main():
    count = int(float(sys.argv[1]) * 1_000_000) if len(sys.argv) > 1 else 3_000_000
    numbers = random.Random(7)
    text = "[" + ",".join('{"v": %d}' % numbers.randrange(10**9) for _ in range(count)) + "]"
    doc = _tolvo.loads(text, "json")
    del text
    start = time.monotonic()
    assert doc.values(QUERY) == [count]
    whole = time.monotonic() - start
    print(f"records {count}: the whole sort {whole:.2f} s")
    delays = []
    for fraction in (0.3, 0.5, 0.7, 0.85):
        sent = []

        def send():
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        timer = threading.Timer(whole * fraction, send)
        timer.start()
        try:
            doc.values(QUERY)
            print(f"  at {fraction:.2f} of it: finished before the signal")
            timer.join()
        except KeyboardInterrupt:
            delay = time.monotonic() - sent[0] if sent else float("nan")
            delays.append(delay)
            print(f"  at {fraction:.2f} of it: KeyboardInterrupt {delay * 1000:.0f} ms after the signal")
            timer.join()
    assert doc.values(QUERY) == [count]
    if delays:
        print(f"delay: at most {max(delays) * 1000:.0f} ms, at least {min(delays) * 1000:.0f} ms")


if __name__ == "__main__":
    main()
