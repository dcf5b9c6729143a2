"""The type stub names exactly what the module exports, with the same parameters."""
import ast
import inspect
import pathlib
import shutil

import pytest

import _tolvo
from conftest import check_with_mypy

STUB = pathlib.Path(__file__).resolve().parents[2] / "src" / "python" / "stub" / "_tolvo.pyi"


def public(names):
    return {n for n in names if not n.startswith("_") or n == "__version__"}


def stub_tree():
    return ast.parse(STUB.read_text(encoding="utf-8"))


def members(body):
    """Public names a stub body defines: functions, classes and annotated names."""
    found = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            found[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            found[node.target.id] = node
    return {k: v for k, v in found.items() if k in public([k])}


def stub_parameters(function):
    args = function.args
    names = [a.arg for a in args.posonlyargs + args.args]
    defaults = [None] * (len(names) - len(args.defaults)) + args.defaults
    return [(n, d is not None) for n, d in zip(names, defaults) if n != "self"]


def module_parameters(callable_):
    return [(p.name, p.default is not inspect.Parameter.empty)
            for p in inspect.signature(callable_).parameters.values()]


def test_stub_names_exactly_the_module_exports():
    assert set(members(stub_tree().body)) == public(dir(_tolvo))


@pytest.mark.parametrize("cls", ["Document", "Quantity"])
def test_stub_class_names_exactly_the_class_members(cls):
    node = members(stub_tree().body)[cls]
    assert set(members(node.body)) == public(dir(getattr(_tolvo, cls)))


def test_stub_parameters_match_the_text_signatures():
    top = members(stub_tree().body)
    checked = 0
    for name, node in top.items():
        if isinstance(node, ast.FunctionDef):
            assert stub_parameters(node) == module_parameters(getattr(_tolvo, name)), name
            checked += 1
    for cls in ("Document", "Quantity"):
        for name, node in members(top[cls].body).items():
            if isinstance(node, ast.FunctionDef) and not any(
                    isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list):
                assert stub_parameters(node) == module_parameters(getattr(getattr(_tolvo, cls), name)), name
    init = next(n for n in top["Quantity"].body if isinstance(n, ast.FunctionDef) and n.name == "__init__")
    assert stub_parameters(init) == module_parameters(_tolvo.Quantity)
    assert checked == 10


def test_stub_sits_beside_the_built_module():
    folder = pathlib.Path(_tolvo.__file__).parent
    assert (folder / "_tolvo.pyi").read_text(encoding="utf-8") == STUB.read_text(encoding="utf-8")


def test_mypy_reads_the_stub(tmp_path):
    folder = tmp_path / "stubs"
    folder.mkdir()
    shutil.copy(STUB, folder / "_tolvo.pyi")
    check_with_mypy(tmp_path, [], {"MYPYPATH": str(folder)})
