# Small inputs that once took gigabytes or minutes, each run in a child process under an
# address-space and a processor-time limit: a case that passes its limits is killed or fails,
# and so does its test.
import signal
import sys
import threading

import pytest

import _tolvo
import djvu_kit
from hostile_kit import SANITIZED, child, finish, run_limited


def test_windows_share_their_members():
    # 2,000 numbers: every window once held a copy of each of its members, about a gigabyte in
    # all. Each window's topic still lists the values of its members, as its result shows them.
    lines = run_limited("""
        doc = _tolvo.loads(json.dumps(list(range(2000))), "json")
        print(doc.values("/* @| window(0..) @| count"))
        print(doc.values("/* @| window(2) @| ungroup"))
    """, memory_mib=600)
    assert lines[0] == "[2000]"
    assert lines[1] == str([f"/{n}" for n in [0] + [n for i in range(1, 2000) for n in (i - 1, i)]])


@pytest.mark.parametrize("query, expected", [
    ("/l/*[::v >= 0 && ::k >= 0] <=> /r/*[::k = _::k] @| count", "[20000]"),
    ("/l/*[::v < 0 && ::k >= 0] <=> /r/*[::k = _::k] @| count", "[0]"),
    ("/l/*[::v >= 19990 && ::k >= 0] <=> /r/*[::k = _::k] @| count", "[10]"),
])
def test_a_join_settles_the_left_conditions_once_per_left_item(query, expected):
    # 20,000 items on each side: a left item that failed its own conditions had them tested again
    # for every candidate on the right, 400 million tests, where one per left item does.
    lines = run_limited(f"""
        rows = {{"l": [{{"k": i, "v": i}} for i in range(20000)], "r": [{{"k": i}} for i in range(20000)]}}
        doc = _tolvo.loads(json.dumps(rows), "json")
        print(doc.values({query!r}))
    """, memory_mib=600, cpu_seconds=10)
    assert lines == [expected]


# 41 nested nodes, from each of which '//*' reaches every node below it.
NESTED_TREE = """
tree = 1
for i in range(20):
    tree = {"a": tree, "b": i}
doc = _tolvo.loads(json.dumps(tree), "json")
"""


def test_a_closure_holds_no_more_walks_than_the_budget_allows():
    # The walks the closure keeps apart by their trails double with every level, about two
    # million of them at the widest.
    lines = run_limited(setup=NESTED_TREE, body="""
        try:
            doc.values("(//*){0;} @| count", budget="nodes=1000")
        except ValueError as e:
            print(e)
        print(doc.values("/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a(//*){0;} @| count", budget="nodes=1000"))
    """, memory_mib=400, cpu_seconds=5)
    assert lines == ["refused: the closure holds more than 1000 walks at once; the budget allows 1000 nodes", "[9]"]


def test_a_closure_that_cannot_return_takes_each_way_once():
    # The same 41 nested nodes without a budget: no walk of '//*' can come back to a node, so the
    # walks that differ only by the way they came are one, and each round is as wide as the tree.
    lines = run_limited(setup=NESTED_TREE, body="""
        print(doc.values("(//*){0;} @| count"))
        print(doc.values("(//*){20} @| count"))
    """, memory_mib=400, cpu_seconds=5)
    assert lines == ["[41]", "[2]"]


def test_a_parent_reached_from_many_children_is_reached_in_linear_time():
    # Each child's arrival at the shared parent once scanned the edges of those before it.
    lines = run_limited("""
        doc = _tolvo.loads(json.dumps({"a": list(range(100_000))}), "json")
        print(doc.nodes("/a/*/.."))
        print(doc.values("/a/*/.. @| count"))
    """, cpu_seconds=5)
    assert lines == ["['/a']", "[1]"]


@pytest.mark.parametrize("call, expected", [
    # Every step of the path once held its own copy of the names before it.
    ('doc.nodes("/a" * 16000, budget="nodes=10")', "[]"),
    # The plan document itself writes each step's scope out: its text grows with the square of
    # the path, so its path is shorter.
    ('doc.plan("/a" * 4000, budget="nodes=10").count("[/plan/@steps]")', "4000"),
])
def test_plan_and_budget_are_linear_in_the_path(call, expected):
    lines = run_limited(f"""
        doc = _tolvo.loads('{{"a": {{"a": 1}}}}', "json")
        print({call})
    """, memory_mib=150)
    assert lines == [expected]


@pytest.mark.parametrize("label, body, expected", [
    ("parse_defs", "_tolvo.parse_defs(''.join(f'def &f{i}: /a;\\n' for i in range(100_000))); print('ok')", "ok"),
    ("a query", "print(_tolvo.run(''.join(f'def &f{i}: /a; ' for i in range(100_000)) + '&f99999',"
                " '{\"a\": 1}', 'json'))", "['/a']"),
    ("a repeated name", "text = ''.join(f'def &f{i}: /a;\\n' for i in range(100_000)) + 'def &f7: /b;'\n"
                        "try:\n    _tolvo.parse_defs(text)\nexcept ValueError as e:\n    print(e)",
     "fragment '&f7' is already defined"),
])
def test_many_definitions_are_found_through_an_index(label, body, expected):
    lines = run_limited(body, memory_mib=1000, cpu_seconds=10)
    assert expected in lines[-1]


# The sanitizer's allocator ends the process where an allocation of the library fails.
@pytest.mark.skipif(SANITIZED, reason="no allocation of the library can fail softly under the sanitizer")
# The DjVu decoder's library installs a new-handler of its own when it is first loaded.
@pytest.mark.parametrize("first_read", ["", "djvu"])
def test_running_out_of_memory_raises_memory_error(tmp_path, first_read):
    read = ""
    if first_read:
        path = djvu_kit.djvu_document(tmp_path, texts={1: '(page 0 0 64 48 (line 1 2 40 10 "Hi"))'})
        read = f"assert _tolvo.open({'text:' + str(path)!r}).values('/page::') == ['Hi']"
    # The document is read before the limit: a run that exhausts the memory may be the first to
    # need some of the loader's thread-local data, which it cannot then give.
    lines = run_limited(setup=f"""
        {read}
        doc = _tolvo.loads(json.dumps(list(range(30000))), "json")
    """, body="""
        try:
            doc.values("/* @| window(0..)")
        except MemoryError:
            print("MemoryError")
        print(doc.values("/* @| count"))
        print(_tolvo.run("/a", '{"a": 1}', "json"))
    """, memory_mib=300)
    assert lines == ["MemoryError", "[30000]", "['/a']"]


def run_lusp(tmp_path, source, query, memory_mib):
    path = str(tmp_path / "deep.lusp")
    return run_limited(f"""
        with open({path!r}, "w") as f:
            f.write({source})
        try:
            print(_tolvo.open({path!r}).values({query!r}))
        except ValueError as e:
            print(e)
    """, memory_mib=memory_mib)


@pytest.mark.parametrize("label, source, query, expected", [
    # A megabyte of nested namespaces: each level once kept a copy of every part above it.
    ("namespaces", '"(/a)\\n" * 200_000', "/* @| count", "[0]"),
    # Each section also kept its whole path, as the key of its index too.
    ("sections in namespaces", '"(/a)\\n[@b]\\n" * 100_000 + "x=1\\n"', "//x @| count", "[1]"),
    # Each section at one deep place once copied the whole path.
    ("sections deep down", '"(/a)\\n" * 100_000 + "[@b]\\n" * 100_000 + "x=1\\n"', "//x @| count", "[1]"),
])
def test_lusp_scopes_take_memory_linear_in_the_source(tmp_path, label, source, query, expected):
    assert run_lusp(tmp_path, source, query, memory_mib=256) == [expected]


def test_lusp_references_deep_down_stop_at_the_expansion_limit(tmp_path):
    # Every reference in a value names the whole path of its scope: 40 GB here.
    source = '"(/a)\\n" * 100_000 + "x=" + "$y" * 200_000 + "\\n"'
    assert run_lusp(tmp_path, source, "/* @| count", memory_mib=1000) == [
        "parsing lusp: expansion exceeds 268435456 bytes"]


@pytest.mark.parametrize("label, texts, fragment", [
    # Each text alone reaches the limit of one match.
    ("one match", '[{"t": "a" * 40 + "!"}] * 20000', "reached the match limit of 5000000 steps"),
    # Each text stays under the limit of one match; together they pass the run's budget.
    ("the run", '[{"t": "a" * 20 + "!"}] * 20000', "reached the run's match budget of 100000000 steps"),
])
def test_catastrophic_patterns_fail_the_run(label, texts, fragment):
    lines = run_limited(f"""
        doc = _tolvo.loads(json.dumps({texts}), "json")
        for query in ("/*[::t == (/(a+)+$/)]", "/*[::t == (/(a+)+$/)] @| count"):
            try:
                doc.values(query)
            except ValueError as e:
                print(e)
        print(doc.values('/*[::t == (/^a+!$/)] @| count'))
    """, cpu_seconds=20)
    assert lines[0] == lines[1]
    assert lines[0].startswith("refused: the regular expression '(a+)+$' ")
    assert fragment in lines[0]
    assert lines[2] == "[20000]"


def test_interruption_ends_the_run_with_keyboard_interrupt():
    # Each of the 3,000 rounds visits 100,000 children: minutes of work without a check.
    process = child("""
        doc = _tolvo.loads(json.dumps(list(range(100_000))), "json")
        print("started", flush=True)
        try:
            print(len(doc.nodes("/*/.." * 3000)))
        except KeyboardInterrupt:
            print("interrupted")
        print(doc.values("/* @| count"))
    """, memory_mib=400, cpu_seconds=20)
    assert process.stdout.readline() == "started\n"
    # The query is under way once the line is out; the signal lands in it, or in the call's first
    # steps, where the interpreter raises it all the same.
    threading.Event().wait(1)
    process.send_signal(signal.SIGINT)
    assert finish(process) == ["interrupted", "[100000]"]


def test_thread_guard_tells_threads_apart_when_the_library_reuses_their_ids(monkeypatch):
    # The documents outlive their threads, so their release reports once each.
    monkeypatch.setattr(sys, "unraisablehook", lambda unraisable: None)
    docs = []
    for _ in range(10):
        maker = threading.Thread(target=lambda: docs.append(_tolvo.loads('{"a": 1}', "json")))
        maker.start()
        maker.join()
    refused = []

    def use(doc):
        try:
            doc.plan("/a")
        except BaseException as e:  # the guard's exception is no Exception
            refused.append(type(e).__name__)

    for doc in docs:
        user = threading.Thread(target=use, args=(doc,))
        user.start()
        user.join()
    assert refused == ["PanicException"] * len(docs)
    docs.clear()
