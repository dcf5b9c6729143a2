# Ctrl-C late in a call: after an XML text is parsed, while its tree is linked and its ids indexed;
# while `sum` and `max` gather and combine a million and a half values, over the values a path
# walks to and over capsae a stage made. The child times the call once, then runs it again and
# again, a timer process sending SIGINT at a moment of each run, and KeyboardInterrupt must follow
# within the case's latency (these paths held it 0.5 to 2.5 s).
import pytest

from hostile_kit import child, finish
from memory_limit import SANITIZED

# The timer starts its clock once it is running and the call is about to begin: a short call is
# still signalled at the moment asked.
BODY = """
import os, subprocess, sys, time
TIMER = "import os, signal, sys, time; print(flush=True); sys.stdin.readline(); time.sleep(float(sys.argv[1])); " \\
        "print(time.monotonic(), flush=True); os.kill(int(sys.argv[2]), signal.SIGINT)"
began = time.monotonic()
CALL()
whole = time.monotonic() - began
for moment in MOMENTS:
    timer = subprocess.Popen([sys.executable, "-c", TIMER, str(whole * moment), str(os.getpid())],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    timer.stdout.readline()
    timer.stdin.write("\\n")
    timer.stdin.flush()
    try:
        CALL()
        timer.wait()
        print("finished before the signal", flush=True)
    except KeyboardInterrupt:
        stopped = time.monotonic()
        print("interrupted", stopped - float(timer.stdout.readline()), flush=True)
        timer.wait()
"""

XML_IDS = """
text = "<r>" + "".join('<e id="i%d"><f/><f/></e>' % i for i in range(2_000_000)) + "</r>"
CALL = lambda: _tolvo.loads(text, "xml")
"""

VALUES = """
doc = _tolvo.loads("[" + ",".join(str(i % 1000) for i in range(1_500_000)) + "]", "json")
CALL = lambda: doc.values(QUERY)
"""


@pytest.mark.parametrize("label, setup, moments, latency", [
    # The parse takes the first half of the call or so; the tree is built in what follows it.
    ("an XML tree linked and its ids indexed", XML_IDS, [0.6, 0.75], 0.45),
    ("a sum over a million and a half values", "QUERY = '/*:: @| sum'\n" + VALUES, [0.1, 0.3, 0.6], 0.2),
    ("a max over a million and a half values", "QUERY = '/*:: @| max'\n" + VALUES, [0.1, 0.3, 0.6], 0.2),
    # Capsae made for each value by the stage, filtered, then summed or ranked over them. Some of
    # this road's own work between two checks (merging provenance, giving the walk's buffer back)
    # still takes up to 0.3 s on two busy cores.
    ("a sum over the capsae of a stage", "QUERY = '/*:: | $_ * 2 @| sum'\n" + VALUES, [0.2, 0.5, 0.8], 0.45),
    ("a max over filtered capsae", "QUERY = '/*[:: > 1] | $_ @| max'\n" + VALUES, [0.2, 0.5, 0.8], 0.45),
])
def test_ctrl_c_late_in_a_call_stops_it_at_once(label, setup, moments, latency):
    lines = finish(child(BODY, 1500, 120, setup + f"MOMENTS = {moments!r}\n"), wall_seconds=300)
    assert len(lines) == len(moments), (label, lines)
    for line in lines:
        word, _, late = line.partition(" ")
        assert word == "interrupted" and float(late) < (1.5 if SANITIZED else latency), (label, lines)
