import math
import pickle

import pytest

import _tolvo
from _tolvo import Quantity


def test_class_object():
    assert Quantity.__module__ == "tolvo"
    assert Quantity.__name__ == "Quantity"
    assert Quantity.__text_signature__ == "(magnitude, unit, written=None)"
    assert Quantity.__doc__.startswith("A dimensioned value: the magnitude in the engine's SI-base\n")
    assert Quantity.__doc__.endswith("carried one.")
    with pytest.raises(TypeError):
        class Sub(Quantity):
            pass
    assert not hasattr(Quantity(1, "m"), "__dict__")


@pytest.mark.parametrize("args, magnitude, unit, written, text, rep", [
    ((1000, "m"), 1000.0, "m", None, "1000 m", 'Quantity(magnitude=1000, unit="m")'),
    ((1000.0, "m", "1 km"), 1000.0, "m", "1 km", "1 km",
     'Quantity(magnitude=1000, unit="m", written="1 km")'),
    ((1e-7, "kg*m^2/s^3"), 1e-7, "kg*m^2/s^3", None, "0.0000001 kg*m^2/s^3",
     'Quantity(magnitude=0.0000001, unit="kg*m^2/s^3")'),
    ((1e21, "B"), 1e21, "B", None, "1000000000000000000000 B",
     'Quantity(magnitude=1000000000000000000000, unit="B")'),
    ((-0.0, "s"), -0.0, "s", None, "-0 s", 'Quantity(magnitude=-0, unit="s")'),
    ((float("-inf"), "K"), float("-inf"), "K", None, "-inf K", 'Quantity(magnitude=-inf, unit="K")'),
    ((2.5, 'a"b\\c\n'), 2.5, 'a"b\\c\n', None, '2.5 a"b\\c\n', 'Quantity(magnitude=2.5, unit="a\\"b\\\\c\\n")'),
    ((1, "m", "it's\u00a0x"), 1.0, "m", "it's\u00a0x", "it's\u00a0x",
     'Quantity(magnitude=1, unit="m", written="it\'s\\u{a0}x")'),
])
def test_attributes_and_text_forms(args, magnitude, unit, written, text, rep):
    q = Quantity(*args)
    assert type(q.magnitude) is float and math.copysign(1, q.magnitude) == math.copysign(1, magnitude)
    assert q.magnitude == magnitude
    assert q.unit == unit
    assert q.written == written
    assert str(q) == text
    assert repr(q) == rep


def test_nan_magnitude():
    q = Quantity(float("nan"), "m")
    assert math.isnan(q.magnitude)
    assert repr(q) == 'Quantity(magnitude=NaN, unit="m")'
    assert q != Quantity(float("nan"), "m")


def test_keywords_and_conversions():
    class Half:
        def __float__(self):
            return 0.5
    assert Quantity(magnitude=Half(), unit="m", written=None).magnitude == 0.5
    assert Quantity(True, "m").magnitude == 1.0


@pytest.mark.parametrize("args, kwargs, message", [
    ((1, 2), {}, "argument 'unit': 'int' object is not an instance of 'str'"),
    (("x", "m"), {}, "argument 'magnitude': must be real number, not str"),
    ((1, "m", b"w"), {}, "argument 'written': 'bytes' object is not an instance of 'str'"),
    ((1,), {}, "Quantity() missing 1 required positional argument: 'unit'"),
    ((1, "m", None, 4), {}, "Quantity() takes from 2 to 3 positional arguments but 4 were given"),
    ((1, "m"), {"scale": 2}, "Quantity() got an unexpected keyword argument 'scale'"),
])
def test_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        Quantity(*args, **kwargs)
    assert str(raised.value) == message


def test_read_only_attributes():
    q = Quantity(1, "m")
    for name in ("magnitude", "unit", "written"):
        with pytest.raises(AttributeError):
            setattr(q, name, 2)
        with pytest.raises(AttributeError):
            delattr(q, name)


def test_equality_without_unit_conversion():
    assert Quantity(1, "m") == Quantity(1.0, "m")
    assert Quantity(0.0, "m") == Quantity(-0.0, "m")
    assert Quantity(1, "m") != Quantity(1, "m", "1 m")
    assert Quantity(1, "m", "1 m") == Quantity(1, "m", "1 m")
    assert Quantity(1, "m", "1 m") != Quantity(1, "m", "100 cm")
    assert Quantity(1, "m") != Quantity(1, "s")
    assert not (Quantity(1, "m") == 1)
    assert Quantity(1, "m") != 1
    assert Quantity(1, "m") != "1 m"


def test_equality_defers_to_the_other_operand():
    class Anything:
        def __eq__(self, other):
            return True
    assert Quantity(1, "m") == Anything()
    assert not (Quantity(1, "m") != Anything())


def test_no_ordering_and_no_hash():
    with pytest.raises(TypeError):
        Quantity(1, "m") < Quantity(2, "m")
    with pytest.raises(TypeError):
        Quantity(1, "m") >= Quantity(2, "m")
    with pytest.raises(TypeError):
        hash(Quantity(1, "m"))
    with pytest.raises(TypeError):
        {Quantity(1, "m")}
