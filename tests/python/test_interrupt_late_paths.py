# Ctrl-C late in a call: after an XML text is parsed, while its tree is linked and its ids indexed;
# while `sum` and `max` gather and combine a million and a half values. The child times the call
# once, then runs it again and again, a timer process sending SIGINT at a moment of each run, and
# KeyboardInterrupt must follow within LATENCY (these paths held it 0.5 to 2.5 s).
import pytest

from hostile_kit import child, finish
from memory_limit import SANITIZED

LATENCY = 1.5 if SANITIZED else 0.45

BODY = """
import os, subprocess, sys, time
TIMER = "import os, signal, sys, time; time.sleep(float(sys.argv[1])); print(time.monotonic(), flush=True); " \\
        "os.kill(int(sys.argv[2]), signal.SIGINT)"
began = time.monotonic()
CALL()
whole = time.monotonic() - began
for moment in MOMENTS:
    timer = subprocess.Popen([sys.executable, "-c", TIMER, str(whole * moment), str(os.getpid())],
                             stdout=subprocess.PIPE, text=True)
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


@pytest.mark.parametrize("label, setup, moments, memory_mib", [
    # The parse takes the first half of the call or so; the tree is built in what follows it.
    ("an XML tree linked and its ids indexed", XML_IDS, [0.6, 0.75], 1500),
    ("a sum over a million and a half values", "QUERY = '/*:: @| sum'\n" + VALUES, [0.1, 0.3, 0.6], 1500),
    ("a max over a million and a half values", "QUERY = '/*:: @| max'\n" + VALUES, [0.1, 0.3, 0.6], 1500),
])
def test_ctrl_c_late_in_a_call_stops_it_at_once(label, setup, moments, memory_mib):
    lines = finish(child(BODY, memory_mib, 120, setup + f"MOMENTS = {moments!r}\n"), wall_seconds=300)
    assert len(lines) == len(moments), (label, lines)
    for line in lines:
        word, _, late = line.partition(" ")
        assert word == "interrupted" and float(late) < LATENCY, (label, lines)
