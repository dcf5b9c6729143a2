"""A query made while its server stops answering: the server's process is stopped (SIGSTOP)
before the query or a moment into it, and resumed once the query ended."""
import os
import signal
import subprocess
import time


def query_as_the_server_stops(pid, stop_after, query):
    """Runs `query()` with the process `pid` stopped before it (`stop_after` None) or
    `stop_after` seconds into it. Answers (answer, message, took): the query's answer, or None
    and the message of the ValueError it raised; and the seconds it took."""
    stopper = None
    if stop_after is None:
        os.kill(pid, signal.SIGSTOP)
    else:
        stopper = subprocess.Popen(["sh", "-c", f"sleep {stop_after}; kill -STOP {pid}"])
    started = time.monotonic()
    answer = message = None
    try:
        try:
            answer = query()
        except ValueError as raised:
            message = str(raised)
        took = time.monotonic() - started
        if stopper:
            stopper.wait()
    finally:
        os.kill(pid, signal.SIGCONT)
    return answer, message, took
