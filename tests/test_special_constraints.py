"""Matrix constraints, SOS and indicator constraints: what each adder sends, as
read back from the library, and its checks in order."""
import pytest

from derozozad import QVX, QuorvexError, SOS, tupledict, tuplelist
from conftest import new_model

FOREIGN = "Argument '{}' holds an object of another model"
REMOVED = "The object has been removed from its model"


@pytest.fixture
def m():
    return new_model(4)


def test_sos_round_trip(m):
    x = m.getVars()
    s = m.addSOS(QVX.SOS_TYPE1, [x[0], x[1], x[2]])
    assert type(s) is SOS and s.index == 0 and m.getSOSs() == [s] and m.getSOSs()[0] is s
    assert m.getSOS(s) == (1, [x[0], x[1], x[2]], [1.0, 2.0, 3.0])
    s2 = m.addSOS(QVX.SOS_TYPE2, [x[3], x[0]], [5, 1.5])
    assert s2.index == 1 and m.getSOS(s2) == (2, [x[3], x[0]], [5.0, 1.5])
    held = tupledict({"a": x[1], "b": x[2]})
    assert m.getSOS(m.addSOS(type=1, vars=list(held.values()), wts=None))[1] == [x[1], x[2]]
    assert m.getSOS(m.addSOS(2, []))[1:] == ([], [])
    assert m.NumSOS == 4


def test_sos_refusals(m, tmp_path):
    x = m.getVars()
    other = new_model(2)
    gone = m.getVars()[3]
    m.remove(gone)
    cases = [
        ((1, (x[0], x[1])), TypeError, "Argument 'vars' has incorrect type (expected list, got tuple)"),
        ((1, tuplelist([x[0]])), TypeError,
         "Argument 'vars' has incorrect type (expected list, got derozozad.tuplelist)"),
        ((1, [x[0]], (1,)), TypeError, "Argument 'wts' has incorrect type (expected list, got tuple)"),
        ((1, None), TypeError, "'NoneType' object is not iterable"),
        ((1, [x[0], x[1]], [1, 2, 3]), ValueError, "wts doesn't have enough elements"),
        ((1, [x[0], x[1]], [1]), ValueError, "wts doesn't have enough elements"),
        ((1, [x[0], other.getVars()[0]]), QuorvexError, FOREIGN.format("vars")),
        ((2, [x[0], gone]), QuorvexError, REMOVED),
        (("1", [x[0]]), TypeError, "an integer is required"),
    ]
    for args, error, text in cases:
        with pytest.raises(error) as e:
            m.addSOS(*args)
        assert str(e.value) == text
    for args in [(3, [x[0]]), (1, [x[0], x[0]])]:  # the library's own checks
        with pytest.raises(QuorvexError) as e:
            m.addSOS(*args)
        assert e.value.errno != -1
    assert m.NumSOS == 0 and m.getSOSs() == []
