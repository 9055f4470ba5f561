"""The attribute engine: reading and writing solver attributes by name, for the
model and for lists of modelling objects, including matrix attributes."""
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest
import scipy.sparse as sp

from conftest import LIB, Handle, add_psd_var, add_row, check, handle_of, handles, new_model, seam
from derozozad import QVX, QuorvexError

get_attr, set_attr = seam.get_attr, seam.set_attr
E = QVX.Error


def missing(name):
    return "Attribute `%s` does not exist" % name


@pytest.fixture
def model():
    """Three columns: objective 1, 2, 3; bounds [0, 10], [1, 20], [2, 30]."""
    return new_model(3, obj=[1.0, 2.0, 3.0], lb=[0.0, 1.0, 2.0], ub=[10.0, 20.0, 30.0])


@pytest.fixture
def wide():
    """Six columns with default bounds [0, infinity]."""
    return new_model(6)


@pytest.fixture
def rows(model):
    add_row(model, [0, 1], [1.0, 1.0], 1.0, 5.0, b"r0")
    add_row(model, [1, 2], [1.0, -1.0], -2.0, 2.0, b"r1")
    return model


@pytest.fixture
def solved(rows, capfd):
    check(LIB.QVXoptimize(handle_of(rows)))
    capfd.readouterr()
    return rows


@pytest.fixture
def psd(capfd):
    """PSD variables: 0 is 2x2 with entries at 0 and 3, 1 is 3x3 with entries at 0 and 5,
    2 is 3x3 without entries."""
    m = new_model(0)
    add_psd_var(m, 2, [0, 3], [1.5, 2.5])
    add_psd_var(m, 3, [0, 5], [4.0, 7.0])
    add_psd_var(m, 3)
    return m


def lb(m, idx=(0, 1, 2)):
    return get_attr(m, "LB", "v", handles(*idx)).tolist()


# --- name resolution and kind check ------------------------------------------------------------

@pytest.mark.parametrize("name", ["LB", "lb", "Lb", "lB"])
def test_attribute_names_in_any_letter_case(model, name):
    assert lb(model) == get_attr(model, name, "v", handles(0, 1, 2)).tolist() == [0, 1, 2]


@pytest.mark.parametrize("name", ["SPX/NumIters", "spx_numiters", "SPX_NUMITERS",
                                  "Spx/NumIters", "spx/numiters"])
def test_slash_and_underscore_meet_in_the_key(model, name):
    value = get_attr(model, name, "m", None)
    assert value.dtype == np.int32 and value.tolist() == [0]


def test_names_from_the_constants_object(model):
    assert get_attr(model, QVX.Attr.SPX_NumIters, "m", None).tolist() == [0]
    set_attr(model, QVX.Attr.UB, "v", handles(0), 4.0)
    assert get_attr(model, QVX.attr.UB, "v", handles(0)).tolist() == [4.0]


@pytest.mark.parametrize("name", ["x", "X", "primalsoln", "objval"])
def test_aliases_resolve_to_themselves(model, name):
    kind = "v" if name in ("x", "X", "primalsoln") else "m"
    elements = handles(0) if kind == "v" else None
    with pytest.raises(QuorvexError) as info:
        get_attr(model, name, kind, elements)
    assert info.value.errno == E.NO_SOLN


@pytest.mark.parametrize("name", ["Nope", "lb ", "SPX.NumIters", "SPX-NumIters", "L B", "",
                                  "Params", "PsdObjx"])
@pytest.mark.parametrize("kind, elements", [("m", None), ("v", [Handle(0)])])
def test_unknown_names(model, name, kind, elements):
    with pytest.raises(AttributeError) as info:
        get_attr(model, name, kind, elements)
    assert str(info.value) == missing(name)
    with pytest.raises(AttributeError) as info:
        set_attr(model, name, kind, elements, 1.0)
    assert str(info.value) == missing(name)
    assert lb(model) == [0, 1, 2]


def test_non_str_name(model):
    with pytest.raises(AttributeError):
        get_attr(model, 5, "m", None)


@pytest.mark.parametrize("name, kind, elements", [
    ("NumVars", "v", [Handle(0)]),
    ("ModelSense", "v", [Handle(0)]),
    ("LB", "m", None),
    ("lb", "lin", [Handle(0)]),
    ("LHS", "v", [Handle(0)]),
    ("Dim", "v", [Handle(0)]),
    ("PsdCLHS", "lin", [Handle(0)]),
    ("GenConstrType", "sos", [Handle(0)]),
    ("VType", "m", None),
    ("VType", "v", None),
    ("NumVars", "qc", None),
    ("NumVars", "M", None),
])
def test_kind_mismatch(model, name, kind, elements):
    with pytest.raises(AttributeError) as info:
        get_attr(model, name, kind, elements)
    assert str(info.value) == missing(name)
    with pytest.raises(AttributeError) as info:
        set_attr(model, name, kind, elements, 1)
    assert str(info.value) == missing(name)


# --- reading --------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, dtype, value", [
    ("NumVars", np.int32, 3), ("NumConstrs", np.int32, 0), ("ModelSense", np.int32, 1),
    ("MinSense", np.int32, 1), ("Status", np.int32, 0), ("NumPsdVars", np.int32, 0),
    ("ObjConst", np.float64, 0.0), ("objcon", np.float64, 0.0),
    ("SolutionTime", np.float64, 0.0), ("ProbName", object, "m"), ("ModelName", object, "m"),
])
def test_model_level_reads_give_one_item_arrays(model, name, dtype, value):
    got = get_attr(model, name, "m", None)
    assert isinstance(got, np.ndarray)
    assert got.shape == (1,) and got.dtype == dtype
    assert got[0] == value and type(got.tolist()[0]) is type(value)


def test_list_reads_follow_the_element_order(model):
    assert lb(model, (2, 0, 1)) == [2, 0, 1]
    assert lb(model, (1, 1, 0, 1)) == [1, 1, 0, 1]
    ub = get_attr(model, "ub", "v", (Handle(2), Handle(0)))
    assert ub.dtype == np.float64 and ub.tolist() == [30, 10]
    arr = np.array(handles(1, 2), dtype=object)
    assert get_attr(model, "Obj", "v", arr).tolist() == [2, 3]


@pytest.mark.parametrize("name, kind, dtype", [
    ("LB", "v", np.float64), ("IsInteger", "v", np.int32), ("VType", "v", object),
    ("ColName", "v", object), ("RowName", "lin", object),
])
def test_empty_element_lists(model, name, kind, dtype):
    got = get_attr(model, name, kind, [])
    assert got.shape == (0,) and got.dtype == dtype


def test_character_attribute_reads_one_byte_bytes(model):
    got = get_attr(model, "VType", "v", handles(0, 2))
    assert got.dtype == object
    assert got.tolist() == [b"C", b"C"]
    assert all(type(v) is bytes for v in got)


def test_string_list_reads(model):
    set_attr(model, "ColName", "v", handles(0, 1, 2), ["a", "bé", "c"])
    got = get_attr(model, "VarName", "v", handles(2, 1, 0))
    assert got.dtype == object and got.tolist() == ["c", "bé", "a"]
    assert all(type(v) is str for v in got)


def test_row_attributes(rows):
    assert get_attr(rows, "LHS", "lin", handles(0, 1)).tolist() == [1, -2]
    assert get_attr(rows, "rhs", "lin", handles(1)).tolist() == [2]
    assert get_attr(rows, "ConstrName", "lin", handles(1, 0)).tolist() == ["r1", "r0"]
    assert get_attr(rows, "NumConss", "m", None).tolist() == [2]
    assert get_attr(rows, "NumNZs", "m", None).tolist() == [4]


@pytest.mark.parametrize("name, kind", [("LB", "v"), ("VType", "v"), ("ColName", "v"),
                                        ("IsInteger", "v"), ("RowName", "lin")])
def test_indices_past_the_end_are_judged_by_the_library(model, name, kind):
    with pytest.raises(QuorvexError) as info:
        get_attr(model, name, kind, handles(0, 3))
    assert info.value.errno == (E.MODEL_INVALID_COL_IDX if kind == "v"
                                else E.MODEL_INVALID_ROW_IDX)


@pytest.mark.parametrize("index", [-1, -4])
@pytest.mark.parametrize("call", [
    lambda m, idx: get_attr(m, "LB", "v", idx),
    lambda m, idx: set_attr(m, "LB", "v", idx, 5.0),
    lambda m, idx: get_attr(m, "RowName", "lin", idx),
], ids=["read", "write", "read-rows"])
def test_removed_objects_are_refused_before_the_library(model, call, index):
    with pytest.raises(QuorvexError) as info:
        call(model, handles(0, index))
    assert (info.value.errno, info.value.message) == (
        -1, "The object has been removed from its model")
    assert lb(model) == [0, 1, 2]


@pytest.mark.parametrize("element, exc", [
    (object(), AttributeError), (Handle("a"), TypeError), (Handle(None), TypeError),
    (Handle(2 ** 40), (OverflowError, ValueError)),
])
def test_bad_elements(model, element, exc):
    with pytest.raises(exc):
        get_attr(model, "LB", "v", [Handle(0), element])
    with pytest.raises(exc):
        set_attr(model, "LB", "v", [Handle(0), element], [5, 5])
    assert lb(model) == [0, 1, 2]


def test_index_objects_are_accepted(model):
    assert get_attr(model, "LB", "v", [Handle(np.int64(2)), Handle(True)]).tolist() == [2, 1]


# --- solution attributes -----------------------------------------------------------------------

@pytest.mark.parametrize("name, kind, elements", [
    ("X", "v", [Handle(0)]), ("ObjVal", "m", None), ("PrimalObjVal", "m", None),
    ("RC", "v", [Handle(1)]), ("DualSoln", "lin", [Handle(0)]),
])
def test_solution_attributes_before_a_solve(rows, name, kind, elements):
    with pytest.raises(QuorvexError) as info:
        get_attr(rows, name, kind, elements)
    assert info.value.errno == -3000
    assert info.value.message == "No solution is available."


def test_solution_attributes_after_a_solve(solved):
    assert get_attr(solved, "Status", "m", None).tolist() == [QVX.Status.OPTIMAL]
    assert get_attr(solved, "HasSolution", "m", None).tolist() == [1]
    x = get_attr(solved, "X", "v", handles(0, 1, 2))
    assert x.dtype == np.float64
    assert x.tolist() == pytest.approx([0.0, 1.0, 2.0])
    assert get_attr(solved, "x", "v", handles(2)).tolist() == pytest.approx([2.0])
    assert get_attr(solved, "ObjVal", "m", None).tolist() == pytest.approx([8.0])
    assert get_attr(solved, "Activity", "lin", handles(0, 1)).tolist() == pytest.approx([1, -1])


def test_a_change_discards_the_solution(solved):
    set_attr(solved, "UB", "v", handles(2), 25.0)
    with pytest.raises(QuorvexError) as info:
        get_attr(solved, "ObjVal", "m", None)
    assert info.value.errno == -3000


# --- writing -------------------------------------------------------------------------------------

def test_scalar_is_broadcast(model):
    assert set_attr(model, "UB", "v", handles(0, 1, 2), 5) is None
    assert get_attr(model, "UB", "v", handles(0, 1, 2)).tolist() == [5, 5, 5]
    set_attr(model, "lb", "v", handles(1), np.float64(0.5))
    assert lb(model) == [0, 0.5, 2]


@pytest.mark.parametrize("values", [
    [1.0, 2.0, 3.0, 4.0, 5.0, 6.0],
    (1, 2, 3, 4, 5, 6),
    np.array([1, 2, 3, 4, 5, 6], dtype=np.int64),
    np.array([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    np.array([[1.0, 4.0], [2.0, 5.0], [3.0, 6.0]]).T,
    [[1, 2, 3], [4, 5, 6]],
    np.arange(1.0, 7.0).reshape(2, 3, 1),
    sp.csr_matrix([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    sp.csr_array([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    sp.coo_array(np.array([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]])),
    iter([1.0, 2.0, 3.0, 4.0, 5.0, 6.0]),
], ids=["list", "tuple", "int-array", "2d-array", "fortran-array", "nested-list", "3d-array",
        "csr_matrix", "csr_array", "coo_array", "iterator"])
def test_values_are_sent_in_row_major_order(wide, values):
    set_attr(wide, "UB", "v", handles(0, 1, 2, 3, 4, 5), values)
    assert get_attr(wide, "UB", "v", handles(0, 1, 2, 3, 4, 5)).tolist() == [1, 2, 3, 4, 5, 6]


@pytest.mark.parametrize("values", [
    sp.csr_matrix([[0.0, 5.0], [6.0, 0.0]]), sp.csc_array([[0.0, 5.0], [6.0, 0.0]]),
    sp.dok_matrix(np.array([[0.0, 5.0], [6.0, 0.0]])),
    sp.lil_array(np.array([[0.0, 5.0], [6.0, 0.0]])),
])
def test_sparse_values_are_densified_with_their_zeros(wide, values):
    set_attr(wide, "LB", "v", handles(0, 1, 2, 3), 9.0)
    set_attr(wide, "LB", "v", handles(0, 1, 2, 3), values)
    assert get_attr(wide, "LB", "v", handles(0, 1, 2, 3)).tolist() == [0, 5, 6, 0]


@pytest.mark.parametrize("values", [
    [Decimal("1.5"), Decimal("2"), Decimal("3")], [Fraction(3, 2), 2, 3],
    np.array([1.5, 2, 3], dtype=np.longdouble), np.array([1.5, 2, 3], dtype=object),
    ["1.5", "2", b"3"], [np.float32(1.5), np.int8(2), True + 2],
], ids=["decimal", "fraction", "longdouble", "object-array", "text", "numpy-scalars"])
def test_double_values_of_other_types(model, values):
    set_attr(model, "UB", "v", handles(0, 1, 2), values)
    assert get_attr(model, "UB", "v", handles(0, 1, 2)).tolist() == [1.5, 2, 3]


def test_values_follow_the_element_order(model):
    set_attr(model, "Obj", "v", handles(2, 0), [7.0, 8.0])
    assert get_attr(model, "Obj", "v", handles(0, 1, 2)).tolist() == [8, 2, 7]


def test_longer_value_lists_write_their_first_values(model):
    set_attr(model, "LB", "v", handles(1, 0), [4.0, 3.0, 99.0, 98.0])
    assert lb(model) == [3, 4, 2]
    set_attr(model, "VType", "v", handles(0), ["B", "I"])
    set_attr(model, "ColName", "v", handles(2), ["z", "y"])
    assert get_attr(model, "VType", "v", handles(0, 1)).tolist() == [b"B", b"C"]
    assert get_attr(model, "ColName", "v", handles(0, 1, 2)).tolist() == ["", "", "z"]


@pytest.mark.parametrize("name, values", [
    ("LB", [4.0, 5.0]), ("LB", np.array([4.0])), ("VType", ["B", "I"]),
    ("IsInteger", [1]), ("LB", []), ("LB", [[4.0, 5.0]]),
])
def test_shorter_value_lists_are_refused(model, name, values):
    with pytest.raises(ValueError):
        set_attr(model, name, "v", handles(0, 1, 2), values)
    assert lb(model) == [0, 1, 2]
    assert get_attr(model, "VType", "v", handles(0, 1, 2)).tolist() == [b"C"] * 3


def test_shorter_string_lists_raise_index_error(model):
    with pytest.raises(IndexError):
        set_attr(model, "ColName", "v", handles(0, 1, 2), ["a", "b"])
    assert get_attr(model, "ColName", "v", handles(0, 1, 2)).tolist() == ["", "", ""]


@pytest.mark.parametrize("name, kind, value", [
    ("LB", "v", 5.0), ("VType", "v", "B"), ("ColName", "v", "n"), ("IsInteger", "v", 1),
    ("ObjConst", "m", 2.5), ("ModelSense", "m", -1), ("ProbName", "m", "other"),
    ("RowName", "lin", "r"),
])
def test_an_empty_element_list_writes_nothing(model, name, kind, value):
    assert set_attr(model, name, kind, [], value) is None
    assert set_attr(model, name, kind, [], [value]) is None
    assert get_attr(model, "ObjConst", "m", None).tolist() == [0.0]
    assert get_attr(model, "ModelSense", "m", None).tolist() == [1]
    assert get_attr(model, "ProbName", "m", None).tolist() == ["m"]


def test_zero_dimensional_array_is_not_repeated(model):
    with pytest.raises(TypeError):
        set_attr(model, "LB", "v", handles(0), np.array(5.0))
    assert lb(model) == [0, 1, 2]


@pytest.mark.parametrize("value", [None, object(), {"a": 1}])
def test_values_numpy_cannot_convert(model, value):
    with pytest.raises((TypeError, ValueError)):
        set_attr(model, "LB", "v", handles(0, 1), value)
    assert lb(model) == [0, 1, 2]


def test_non_numeric_values(model):
    with pytest.raises(ValueError):
        set_attr(model, "LB", "v", handles(0), ["abc"])
    with pytest.raises(ValueError):
        set_attr(model, "ObjConst", "m", None, "abc")


# --- characters and strings ---

def test_character_writes(model):
    set_attr(model, "VType", "v", handles(0, 1, 2), ["B", b"I", "C"])
    assert get_attr(model, "VType", "v", handles(0, 1, 2)).tolist() == [b"B", b"I", b"C"]
    set_attr(model, "vtype", "v", handles(2), "S")
    assert get_attr(model, "VType", "v", handles(2)).tolist() == [b"S"]
    assert get_attr(model, "IsInteger", "v", handles(0, 1, 2)).tolist() == [1, 1, 0]


def test_character_write_refused_by_the_library(model):
    with pytest.raises(QuorvexError) as info:
        set_attr(model, "VType", "v", handles(0, 1), ["B", "X"])
    assert info.value.errno == E.INVALID_ARGUMENT
    assert get_attr(model, "VType", "v", handles(0, 1)).tolist() == [b"C", b"C"]


def test_character_attribute_at_model_level(model):
    with pytest.raises(AttributeError) as info:
        set_attr(model, "vtype", "v", None, "B")
    assert str(info.value) == missing("vtype")


def test_string_writes(model):
    set_attr(model, "VarName", "v", handles(0, 1, 2), ("x0", "ÿ1", "x2"))
    assert get_attr(model, "ColName", "v", handles(0, 1, 2)).tolist() == ["x0", "ÿ1", "x2"]
    set_attr(model, "ColName", "v", handles(0, 1, 2), "same")
    assert get_attr(model, "ColName", "v", handles(0, 1, 2)).tolist() == ["same"] * 3
    set_attr(model, "ColName", "v", handles(1), np.array(["arr"]))
    assert get_attr(model, "ColName", "v", handles(1)).tolist() == ["arr"]


@pytest.mark.parametrize("values, exc", [
    (["a", 5, "c"], TypeError), ([b"a", "b", "c"], TypeError), ([["a", "b", "c"]], TypeError),
    ([["a"], ["b"], ["c"]], TypeError), (["a", "b\udcff", "c"], UnicodeEncodeError),
])
def test_string_writes_refused_before_the_call(model, values, exc):
    with pytest.raises(exc):
        set_attr(model, "ColName", "v", handles(0, 1, 2), values)
    assert get_attr(model, "ColName", "v", handles(0, 1, 2)).tolist() == ["", "", ""]


def test_model_level_string(model):
    set_attr(model, "ProbName", "m", None, "Modèl")
    assert get_attr(model, "ModelName", "m", None).tolist() == ["Modèl"]
    set_attr(model, "modelname", "m", None, ["from a list", "ignored"])
    assert get_attr(model, "ProbName", "m", None).tolist() == ["from a list"]
    with pytest.raises(TypeError):
        set_attr(model, "ProbName", "m", None, 5)
    with pytest.raises(QuorvexError) as info:
        set_attr(model, "ProbName", "m", None, "n" * 256)
    assert info.value.errno == E.INVALID_ARGUMENT
    assert get_attr(model, "ProbName", "m", None).tolist() == ["from a list"]


# --- model-level numbers ---

def test_model_level_double(model):
    set_attr(model, "ObjConst", "m", None, 2.5)
    assert get_attr(model, "ObjCon", "m", None).tolist() == [2.5]
    set_attr(model, "objcon", "m", None, 3)
    assert get_attr(model, "ObjConst", "m", None).tolist() == [3.0]
    set_attr(model, "ObjConst", "m", None, np.array([[4.5]]))
    assert get_attr(model, "ObjConst", "m", None).tolist() == [4.5]
    with pytest.raises(QuorvexError) as info:
        set_attr(model, "ObjConst", "m", None, float("inf"))
    assert info.value.errno == E.MODEL_INPUT_ERROR
    assert get_attr(model, "ObjConst", "m", None).tolist() == [4.5]


def test_model_sense(model):
    set_attr(model, "ModelSense", "m", None, QVX.MAXIMIZE)
    assert get_attr(model, "ModelSense", "m", None).tolist() == [-1]
    assert get_attr(model, "MinSense", "m", None).tolist() == [0]
    set_attr(model, "ModelSense", "m", None, [[1], [2]])
    assert get_attr(model, "ModelSense", "m", None).tolist() == [1]
    set_attr(model, "ModelSense", "m", None, np.array([-1]))
    assert get_attr(model, "ModelSense", "m", None).tolist() == [-1]
    with pytest.raises(QuorvexError) as info:
        set_attr(model, "modelsense", "m", None, 2)
    assert info.value.errno == E.INVALID_ARGUMENT
    assert get_attr(model, "ModelSense", "m", None).tolist() == [-1]


@pytest.mark.parametrize("value", [2 ** 31, 2 ** 32 + 1, -2 ** 31 - 1, 2 ** 40, 2 ** 62,
                                   np.int64(2 ** 40), np.uint32(2 ** 32 - 1), 2.0 ** 40])
def test_model_sense_outside_32_bits_overflows(model, value):
    with pytest.raises(OverflowError) as info:
        set_attr(model, "ModelSense", "m", None, value)
    assert str(info.value) == "value too large to convert to int"
    assert get_attr(model, "ModelSense", "m", None).tolist() == [1]


@pytest.mark.parametrize("values", [[2 ** 32 + 1], [1, 2 ** 31], [-2 ** 31 - 1, 0],
                                    [np.int64(2 ** 40)]])
def test_integer_lists_outside_32_bits_overflow(model, values):
    with pytest.raises(OverflowError) as info:
        set_attr(model, "IsInteger", "v", handles(*range(len(values))), values)
    assert str(info.value) == "value too large to convert to int"


@pytest.mark.parametrize("elements, value", [
    (None, 2 ** 63), (None, -2 ** 70), ([Handle(0), Handle(1)], [0, 2 ** 64]),
])
def test_integers_beyond_64_bits_overflow(model, elements, value):
    name, kind = ("ModelSense", "m") if elements is None else ("IsInteger", "v")
    with pytest.raises(OverflowError):
        set_attr(model, name, kind, elements, value)
    assert get_attr(model, "ModelSense", "m", None).tolist() == [1]


@pytest.mark.parametrize("name, kind, elements, value, errno", [
    ("NumVars", "m", None, 4, -2011), ("Status", "m", None, 1, -2011),
    ("ObjVal", "m", None, 1.0, -2012), ("IsInteger", "v", [Handle(0)], 1, -2011),
    ("X", "v", [Handle(0)], 1.0, -2012), ("LB", "v", [Handle(3)], 1.0, -2003),
    ("LB", "v", [Handle(0)], float("nan"), -2000),
])
def test_library_refusals_surface_as_quorvex_error(model, name, kind, elements, value, errno):
    with pytest.raises(QuorvexError) as info:
        set_attr(model, name, kind, elements, value)
    assert info.value.errno == errno
    assert lb(model) == [0, 1, 2]


def test_rows_and_aliases_write_the_same_data(rows):
    set_attr(rows, "RHS", "lin", handles(0, 1), [7.0, 8.0])
    set_attr(rows, "ConstrName", "lin", handles(0), "first")
    assert get_attr(rows, "RHS", "lin", handles(1, 0)).tolist() == [8, 7]
    assert get_attr(rows, "RowName", "lin", handles(0)).tolist() == ["first"]


# --- matrix attributes --------------------------------------------------------------------------

def read_psd(m, *idx):
    return get_attr(m, "PsdObj", "psdv", handles(*idx))


def test_matrix_reads_dense_and_sparse(psd):
    res = read_psd(psd, 0, 1, 2)
    assert res.dtype == object and res.shape == (3,)
    dense, sparse, empty = res
    assert isinstance(dense, np.ndarray) and dense.dtype == np.float64
    assert dense.tolist() == [[1.5, 0.0], [0.0, 2.5]]
    assert sp.issparse(sparse) and sparse.format == "coo" and sparse.shape == (3, 3)
    assert sparse.row.tolist() == [0, 1] and sparse.col.tolist() == [0, 2]
    assert sparse.data.tolist() == [4.0, 7.0]
    assert sp.issparse(empty) and empty.shape == (3, 3) and empty.nnz == 0


def test_matrix_read_repeats_and_order(psd):
    res = read_psd(psd, 1, 0, 1)
    assert [m.shape for m in res] == [(3, 3), (2, 2), (3, 3)]
    assert sp.issparse(res[0]) and sp.issparse(res[2])
    assert res[0].toarray().tolist() == res[2].toarray().tolist()


@pytest.mark.parametrize("dim, positions, dense", [
    (3, [0, 4, 5, 8], False),
    (3, [0, 1, 4, 5, 8], True),
    (2, [0, 3], True),
    (2, [1], False),
    (4, [0, 5, 15], False),
    (1, [0], True),
])
def test_sparse_when_fewer_than_half_the_cells(dim, positions, dense):
    m = new_model(0)
    values = [float(k + 1) for k in range(len(positions))]
    add_psd_var(m, dim, positions, values)
    got = read_psd(m, 0)[0]
    assert isinstance(got, np.ndarray) is dense
    assert sp.issparse(got) is (not dense)
    expected = np.zeros(dim * dim)
    expected[positions] = values
    array = got if dense else got.toarray()
    assert array.tolist() == expected.reshape(dim, dim).tolist()
    if not dense:
        assert got.row.tolist() == [p // dim for p in positions]
        assert got.col.tolist() == [p % dim for p in positions]


@pytest.mark.parametrize("kind, elements", [("psdv", None), ("psdv", [])])
def test_matrix_attributes_exist_only_per_element(psd, kind, elements):
    with pytest.raises(AttributeError) as info:
        get_attr(psd, "psdobj", kind, elements)
    assert str(info.value) == missing("PsdObj")


def test_matrix_model_level_write_is_refused(psd):
    with pytest.raises(AttributeError) as info:
        set_attr(psd, "PsdObj", "psdv", None, [np.eye(2)])
    assert "does not exist" in str(info.value)


def test_psdx_before_a_solve(psd):
    with pytest.raises(QuorvexError) as info:
        get_attr(psd, "PsdX", "psdv", handles(0))
    assert info.value.errno == -3000


@pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")
@pytest.mark.parametrize("make", [
    lambda: np.array([[1.0, 2.0], [2.0, 3.0]]),
    lambda: np.asmatrix([[1.0, 2.0], [2.0, 3.0]]),
    lambda: np.array([[1, 2], [2, 3]], dtype=np.int32),
    lambda: np.array([[1, 2.0], [2, 3]], dtype=object),
    lambda: np.array([[1, 2], [2, 3]], dtype=np.longdouble),
    lambda: np.asfortranarray([[1.0, 2.0], [2.0, 3.0]]),
    lambda: np.array([[1.0, 9.0, 2.0], [2.0, 9.0, 3.0]])[:, ::2],
], ids=["float64", "matrix", "int32", "object", "longdouble", "fortran",
        "strided"])
def test_dense_matrix_write(psd, make):
    set_attr(psd, "PsdObj", "psdv", handles(0), [make()])
    got = read_psd(psd, 0)[0]
    assert isinstance(got, np.ndarray)
    assert got.tolist() == [[1.0, 2.0], [2.0, 3.0]]


def test_matrices_given_as_an_object_array(psd):
    value = np.empty(2, dtype=object)
    value[0], value[1] = sp.identity(3, format="csr"), np.full((2, 2), 0.5)
    set_attr(psd, "PsdObj", "psdv", handles(1, 0), value)
    res = read_psd(psd, 0, 1)
    assert res[0].tolist() == [[0.5, 0.5], [0.5, 0.5]]
    assert res[1].toarray().tolist() == np.eye(3).tolist()


def test_dense_write_sends_every_cell_including_zeros(psd):
    set_attr(psd, "PsdObj", "psdv", handles(1), [np.diag([1.0, 0.0, 2.0])])
    got = read_psd(psd, 1)[0]
    assert got.toarray().tolist() == np.diag([1.0, 0.0, 2.0]).tolist()


@pytest.mark.parametrize("make", [sp.coo_matrix, sp.csr_matrix, sp.csc_array, sp.coo_array,
                                  sp.dok_matrix, sp.lil_array])
def test_sparse_matrix_write(psd, make):
    matrix = make(np.array([[0.0, 0.0, 3.0], [0.0, 0.0, 0.0], [3.0, 0.0, 0.0]]))
    set_attr(psd, "PsdObj", "psdv", handles(2), [matrix])
    got = read_psd(psd, 2)[0]
    assert got.toarray().tolist() == [[0, 0, 3], [0, 0, 0], [3, 0, 0]]


@pytest.mark.parametrize("dtype", [np.int64, np.float32, np.bool_, np.longdouble])
def test_sparse_matrix_values_of_other_number_types(psd, dtype):
    matrix = sp.coo_matrix(np.array([[0, 0, 1], [0, 0, 0], [1, 0, 0]], dtype=dtype))
    set_attr(psd, "PsdObj", "psdv", handles(2), [matrix])
    got = read_psd(psd, 2)[0]
    assert got.toarray().tolist() == [[0, 0, 1], [0, 0, 0], [1, 0, 0]]


def test_several_matrices_in_one_write(psd):
    sparse = sp.coo_matrix(([1.0, 2.0, 3.0], ([0, 1, 2], [0, 1, 2])), shape=(3, 3))
    dense = np.array([[5.0, 6.0], [6.0, 7.0]])
    set_attr(psd, "PsdObj", "psdv", handles(2, 0), (sparse, dense))
    res = read_psd(psd, 0, 2)
    assert res[0].tolist() == [[5, 6], [6, 7]]
    assert res[1].toarray().tolist() == np.diag([1.0, 2.0, 3.0]).tolist()


def psd_unchanged(m):
    res = read_psd(m, 0, 1)
    return (res[0].tolist() == [[1.5, 0.0], [0.0, 2.5]]
            and res[1].toarray().tolist() == [[4, 0, 0], [0, 0, 7], [0, 0, 0]])


@pytest.mark.parametrize("value, exc, text", [
    ([np.array([1.0, 2.0])], IndexError, None),
    ([np.zeros((2, 2, 1))], ValueError, "Expect a numpy 2d-array or scipy sparse matrix"),
    ([5.0], AttributeError, None),
    ([np.array([[1.0, "a"], [1.0, 2.0]], dtype=object)], TypeError, None),
    ([np.array([[1.0, None], [1.0, 2.0]], dtype=object)], TypeError, None),
    ([np.eye(2), np.eye(2)], ValueError, None),
    ([], ValueError, None),
])
def test_bad_matrix_values(psd, value, exc, text):
    with pytest.raises(exc) as info:
        set_attr(psd, "PsdObj", "psdv", handles(0), value)
    if text is not None:
        assert str(info.value) == text
    assert psd_unchanged(psd)


def test_too_few_matrices(psd):
    with pytest.raises(ValueError):
        set_attr(psd, "PsdObj", "psdv", handles(0, 1), [np.eye(2)])
    assert psd_unchanged(psd)


class LyingShape:
    """Claims one shape, holds another."""

    def __init__(self, shape, data):
        self.shape = shape
        self._data = np.array(data, dtype=float)

    def __array__(self, dtype=None, copy=None):
        return self._data


@pytest.mark.parametrize("shape", [(1, 1), (2, 1), (3, 3)])
def test_matrix_shape_must_match_its_array(psd, shape):
    with pytest.raises(ValueError):
        set_attr(psd, "PsdObj", "psdv", handles(0), [LyingShape(shape, np.eye(2))])
    assert psd_unchanged(psd)


@pytest.mark.parametrize("value, errno", [
    ([np.eye(3)], -2007), ([np.ones((2, 3))], -2008), ([np.array([[np.nan, 0], [0, 1]])], -2013),
    ([sp.coo_matrix(([1.0], ([0], [0])), shape=(3, 3))], -2007),
])
def test_matrix_writes_judged_by_the_library(psd, value, errno):
    with pytest.raises(QuorvexError) as info:
        set_attr(psd, "PsdObj", "psdv", handles(0), value)
    assert info.value.errno == errno
    assert psd_unchanged(psd)


def test_psdx_is_not_writable(psd):
    with pytest.raises(QuorvexError) as info:
        set_attr(psd, "PsdX", "psdv", handles(0), [np.eye(2)])
    assert info.value.errno == E.MODEL_INVALID_MAT_ATTR


def test_other_psd_attributes(psd):
    assert get_attr(psd, "Dim", "psdv", handles(0, 1, 2)).tolist() == [2, 3, 3]
    set_attr(psd, "PsdVarName", "psdv", handles(1), "P1")
    assert get_attr(psd, "psdvarname", "psdv", handles(0, 1)).tolist() == ["", "P1"]
    assert get_attr(psd, "NumPsdVars", "m", None).tolist() == [3]
