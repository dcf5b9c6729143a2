"""Times opening a large query file as its reflected tree and asking it one question, against
CPython's own parser doing the same for a Python expression of the same shape (the named peer:
`ast.parse`, then `ast.walk` to collect every name).

The query is a union of N branches, each a two-step path with a comparison predicate
(`/aK/bK[::x = K]`); the Python text is the same N terms joined by `or` (`aK.bK == K`).
Both sides read the text, build a tree, and list the names of the steps (the attribute names).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/query_tree_vs_ast.py [N]
It is a benchmark, not a test: it prints the times.
"""
import ast
import os
import sys
import tempfile
import time

import _tolvo


def timed(fn, rounds=5):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        result = fn()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000
    query = " || ".join(f"/a{k}/b{k}[::x = {k}]" for k in range(n))
    python = " or ".join(f"a{k}.b{k} == {k}" for k in range(n))
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "big.tolvo")
    with open(path, "w", encoding="utf-8") as f:
        f.write(query)

    def tolvo_side():
        return len(_tolvo.open(path).values("//step::matcher"))

    def ast_side():
        with open(path, encoding="utf-8") as f:
            f.read()
        tree = ast.parse(python, mode="eval")
        return sum(1 for node in ast.walk(tree) if isinstance(node, (ast.Name, ast.Attribute)))

    t_tolvo, steps = timed(tolvo_side)
    t_ast, names = timed(ast_side)
    print(f"{n} branches, {len(query)} bytes of query")
    print(f"tolvo open + //step::matcher: {t_tolvo * 1000:9.1f} ms ({steps} steps)")
    print(f"python ast.parse + ast.walk:  {t_ast * 1000:9.1f} ms ({names} names)")


if __name__ == "__main__":
    main()
