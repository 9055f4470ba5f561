"""The attribute engine, through the Model and the handles: reading and writing solver
attributes by name, for the model and for lists of modelling objects, including matrix
attributes."""
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest
import scipy.sparse as sp

from conftest import add_psd_var, add_row, new_handle, new_model, new_var
from derozozad import QVX, Constr, GenConstr, MVar, PsdConstr, PsdVar, QuorvexError, SOS, Var

E = QVX.Error
KINDS = {"v": Var, "lin": Constr, "psdv": PsdVar, "psdc": PsdConstr, "sos": SOS,
         "gen": GenConstr}


def objects(m, kind, *indices):
    """Handles of `kind` naming the given objects of the model."""
    return [new_handle(KINDS[kind], m, i) for i in indices]


def indexed(m, value):
    """A column of the model whose index reads as `value`: what the engine reads of an
    object is its index."""
    cls = type("Indexed", (Var,), {"index": property(lambda self: value)})
    return new_handle(cls, m, 0)


def get_attr(m, name, kind, elements):
    """The engine's reading through the public surfaces: a model attribute through
    Model.getAttr (as its one value), the attribute of some objects through Model.getAttr
    of their list, and of the kinds Model.getAttr does not take through each handle."""
    if kind == "m":
        return m.getAttr(name)
    if kind in ("sos", "gen"):
        return [h.getAttr(name) for h in elements]
    return m.getAttr(name, elements)


def set_attr(m, name, kind, elements, value):
    if kind == "m":
        return m.setAttr(name, value)
    if kind in ("sos", "gen"):
        for h, v in zip(elements, value):
            h.setAttr(name, v)
        return None
    return m.setAttr(name, elements, value)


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
    rows.optimize()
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


def cols(m, *idx):
    return objects(m, "v", *idx)


def rows_(m, *idx):
    return objects(m, "lin", *idx)


def psdvars(m, *idx):
    return objects(m, "psdv", *idx)


def lb(m, idx=(0, 1, 2)):
    return get_attr(m, "LB", "v", cols(m, *idx))


# --- name resolution and kind check ------------------------------------------------------------

@pytest.mark.parametrize("name", ["LB", "lb", "Lb", "lB"])
def test_attribute_names_in_any_letter_case(model, name):
    assert lb(model) == get_attr(model, name, "v", cols(model, 0, 1, 2)) == [0, 1, 2]
    assert cols(model, 1)[0].getAttr(name) == 1


@pytest.mark.parametrize("name", ["SPX/NumIters", "spx_numiters", "SPX_NUMITERS",
                                  "Spx/NumIters", "spx/numiters"])
def test_slash_and_underscore_meet_in_the_key(model, name):
    value = model.getAttr(name)
    assert type(value) is np.int32 and value == 0


def test_names_from_the_constants_object(model):
    assert model.getAttr(QVX.Attr.SPX_NumIters) == 0
    x = cols(model, 0)[0]
    x.setAttr(QVX.Attr.UB, 4.0)
    assert x.getAttr(QVX.attr.UB) == 4.0


@pytest.mark.parametrize("name", ["x", "X", "primalsoln", "objval"])
def test_aliases_resolve_to_themselves(model, name):
    kind = "v" if name in ("x", "X", "primalsoln") else "m"
    with pytest.raises(QuorvexError) as info:
        get_attr(model, name, kind, cols(model, 0))
    assert info.value.errno == E.NO_SOLN


@pytest.mark.parametrize("name", ["Nope", "lb ", "SPX.NumIters", "SPX-NumIters", "L B", "",
                                  "Params", "PsdObjx"])
@pytest.mark.parametrize("kind", ["m", "v"])
def test_unknown_names(model, name, kind):
    with pytest.raises(AttributeError) as info:
        get_attr(model, name, kind, cols(model, 0))
    assert str(info.value) == missing(name)
    with pytest.raises(AttributeError) as info:
        set_attr(model, name, kind, cols(model, 0), [1.0])
    assert str(info.value) == missing(name)
    assert lb(model) == [0, 1, 2]


def test_names_match_the_same_way_every_time(model):
    """However many names were met before and however often, a name matches by its key."""
    x = cols(model, 1)[0]
    for i in range(6000):
        assert not hasattr(x, "name%d" % i)
    for _ in range(3):
        assert [getattr(x, s) for s in ("LB", "lb", "lB", "Lb")] == [1, 1, 1, 1]
        assert [x.getAttr(s) for s in ("UB", "ub")] == [20, 20]
        assert not hasattr(x, "name7") and not hasattr(x, "__lb__")


def test_names_of_a_str_subclass_are_refused(model):
    class Name(str):
        pass

    x = cols(model, 1)[0]
    mat = MVar.fromlist([x])
    for read in (lambda: getattr(x, Name("LB")), lambda: getattr(x, Name("nope")),
                 lambda: getattr(x, Name("__array__")), lambda: x.getAttr(Name("LB")),
                 lambda: getattr(mat, Name("LB")), lambda: getattr(mat, Name("nope"))):
        with pytest.raises(TypeError) as info:
            read()
        assert str(info.value) == (
            "Argument 'attrname' has incorrect type (expected str, got Name)")


@pytest.mark.parametrize("name, kind", [
    ("NumVars", "v"), ("ModelSense", "v"), ("LB", "m"), ("lb", "lin"), ("LHS", "v"),
    ("Dim", "v"), ("PsdCLHS", "lin"), ("GenConstrType", "sos"), ("VType", "m"),
    ("NumVars", "gen"), ("LB", "psdc"), ("PsdObj", "lin"),
])
def test_kind_mismatch(model, name, kind):
    # Refused on the attribute's kind alone: no object of the model is looked at.
    elements = objects(model, kind, 0) if kind != "m" else None
    with pytest.raises(AttributeError) as info:
        get_attr(model, name, kind, elements)
    assert str(info.value) == missing(name)
    with pytest.raises(AttributeError) as info:
        set_attr(model, name, kind, elements, [1])
    assert str(info.value) == missing(name)


# --- reading --------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, kind, value", [
    ("NumVars", np.int32, 3), ("NumConstrs", np.int32, 0), ("ModelSense", np.int32, 1),
    ("MinSense", np.int32, 1), ("Status", np.int32, 0), ("NumPsdVars", np.int32, 0),
    ("ObjConst", np.float64, 0.0), ("objcon", np.float64, 0.0),
    ("SolutionTime", np.float64, 0.0), ("ProbName", str, "m"), ("ModelName", str, "m"),
])
def test_model_level_reads_give_one_typed_value(model, name, kind, value):
    got = model.getAttr(name)
    assert type(got) is kind and got == value


@pytest.mark.parametrize("name, kind, value", [
    ("LB", np.float64, 1.0), ("IsInteger", np.int32, 0), ("VType", bytes, b"C"),
    ("ColName", str, ""), ("Obj", np.float64, 2.0),
])
def test_object_reads_give_typed_values(model, name, kind, value):
    got = cols(model, 1)[0].getAttr(name)
    assert type(got) is kind and got == value


def test_list_reads_follow_the_element_order(model):
    assert lb(model, (2, 0, 1)) == [2, 0, 1]
    assert lb(model, (1, 1, 0, 1)) == [1, 1, 0, 1]
    assert get_attr(model, "ub", "v", cols(model, 2, 0)) == [30, 10]
    arr = np.array(cols(model, 1, 2), dtype=object)
    assert model.getAttr("Obj", arr) == [2, 3]


def test_character_attribute_reads_one_byte_bytes(model):
    got = get_attr(model, "VType", "v", cols(model, 0, 2))
    assert got == [b"C", b"C"] and all(type(v) is bytes for v in got)


def test_string_list_reads(model):
    set_attr(model, "ColName", "v", cols(model, 0, 1, 2), ["a", "bé", "c"])
    got = get_attr(model, "VarName", "v", cols(model, 2, 1, 0))
    assert got == ["c", "bé", "a"] and all(type(v) is str for v in got)


def test_row_attributes(rows):
    assert get_attr(rows, "LHS", "lin", rows_(rows, 0, 1)) == [1, -2]
    assert get_attr(rows, "rhs", "lin", rows_(rows, 1)) == [2]
    assert get_attr(rows, "ConstrName", "lin", rows_(rows, 1, 0)) == ["r1", "r0"]
    assert rows.getAttr("NumConss") == 2 and rows.getAttr("NumNZs") == 4


@pytest.mark.parametrize("name, kind", [("LB", "v"), ("VType", "v"), ("ColName", "v"),
                                        ("IsInteger", "v"), ("RowName", "lin")])
def test_indices_past_the_end_are_judged_by_the_library(model, name, kind):
    with pytest.raises(QuorvexError) as info:
        get_attr(model, name, kind, objects(model, kind, 0, 3))
    assert info.value.errno == (E.MODEL_INVALID_COL_IDX if kind == "v"
                                else E.MODEL_INVALID_ROW_IDX)


@pytest.mark.parametrize("index", [-1, -4])
@pytest.mark.parametrize("call", [
    lambda m, idx: get_attr(m, "LB", "v", cols(m, 0, idx)),
    lambda m, idx: set_attr(m, "LB", "v", cols(m, 0, idx), [5.0, 5.0]),
    lambda m, idx: get_attr(m, "RowName", "lin", rows_(m, 0, idx)),
    lambda m, idx: cols(m, idx)[0].getAttr("LB"),
], ids=["read", "write", "read-rows", "handle"])
def test_removed_objects_are_refused_before_the_library(model, call, index):
    with pytest.raises(QuorvexError) as info:
        call(model, index)
    assert (info.value.errno, info.value.message) == (
        -1, "The object has been removed from its model")
    assert lb(model) == [0, 1, 2]


@pytest.mark.parametrize("element, exc", [
    (lambda m: object(), AttributeError), (lambda m: indexed(m, "a"), TypeError),
    (lambda m: indexed(m, None), TypeError),
    (lambda m: indexed(m, 2 ** 40), (OverflowError, ValueError)),
])
def test_bad_elements(model, element, exc):
    with pytest.raises(exc):
        model.getAttr("LB", cols(model, 0) + [element(model)])
    with pytest.raises(exc):
        model.setAttr("LB", cols(model, 0) + [element(model)], [5, 5])
    assert lb(model) == [0, 1, 2]


def test_index_objects_are_accepted(model):
    assert model.getAttr("LB", [indexed(model, np.int64(2)), indexed(model, True)]) == [2, 1]


# --- solution attributes -----------------------------------------------------------------------

@pytest.mark.parametrize("name, kind, index", [
    ("X", "v", 0), ("ObjVal", "m", None), ("PrimalObjVal", "m", None), ("RC", "v", 1),
    ("DualSoln", "lin", 0),
])
def test_solution_attributes_before_a_solve(rows, name, kind, index):
    with pytest.raises(QuorvexError) as info:
        get_attr(rows, name, kind, objects(rows, kind, index) if kind != "m" else None)
    assert info.value.errno == -3000
    assert info.value.message == "No solution is available."


def test_solution_attributes_after_a_solve(solved):
    assert solved.getAttr("Status") == QVX.Status.OPTIMAL
    assert solved.getAttr("HasSolution") == 1
    x = get_attr(solved, "X", "v", cols(solved, 0, 1, 2))
    assert x == pytest.approx([0.0, 1.0, 2.0])
    assert type(cols(solved, 2)[0].x) is np.float64
    assert solved.getAttr("ObjVal") == pytest.approx(8.0)
    assert get_attr(solved, "Activity", "lin", rows_(solved, 0, 1)) == pytest.approx([1, -1])


def test_a_change_discards_the_solution(solved):
    cols(solved, 2)[0].UB = 25.0
    with pytest.raises(QuorvexError) as info:
        solved.getAttr("ObjVal")
    assert info.value.errno == -3000


# --- writing -------------------------------------------------------------------------------------

@pytest.mark.parametrize("values", [
    [1.0, 2.0, 3.0, 4.0, 5.0, 6.0],
    (1, 2, 3, 4, 5, 6),
    np.array([1, 2, 3, 4, 5, 6], dtype=np.int64),
    np.array([1, 9, 2, 9, 3, 9, 4, 9, 5, 9, 6, 9], dtype=float)[::2],
], ids=["list", "tuple", "int-array", "strided-array"])
def test_values_are_sent_in_their_order(wide, values):
    set_attr(wide, "UB", "v", cols(wide, *range(6)), values)
    assert get_attr(wide, "UB", "v", cols(wide, *range(6))) == [1, 2, 3, 4, 5, 6]


@pytest.mark.parametrize("values", [
    [Decimal("1.5"), Decimal("2"), Decimal("3")], [Fraction(3, 2), 2, 3],
    np.array([1.5, 2, 3], dtype=np.longdouble), np.array([1.5, 2, 3], dtype=object),
    ["1.5", "2", b"3"], [np.float32(1.5), np.int8(2), True + 2],
], ids=["decimal", "fraction", "longdouble", "object-array", "text", "numpy-scalars"])
def test_double_values_of_other_types(model, values):
    set_attr(model, "UB", "v", cols(model, 0, 1, 2), values)
    assert get_attr(model, "UB", "v", cols(model, 0, 1, 2)) == [1.5, 2, 3]


def test_values_follow_the_element_order(model):
    set_attr(model, "Obj", "v", cols(model, 2, 0), [7.0, 8.0])
    assert get_attr(model, "Obj", "v", cols(model, 0, 1, 2)) == [8, 2, 7]
    cols(model, 1)[0].lb = np.float64(0.5)
    assert lb(model) == [0, 0.5, 2]


def test_non_numeric_values(model):
    with pytest.raises(ValueError):
        cols(model, 0)[0].LB = "abc"
    with pytest.raises(ValueError):
        model.setAttr("ObjConst", "abc")
    assert lb(model) == [0, 1, 2] and model.ObjConst == 0.0


# --- characters and strings ---

def test_character_writes(model):
    set_attr(model, "VType", "v", cols(model, 0, 1, 2), ["B", b"I", "C"])
    assert get_attr(model, "VType", "v", cols(model, 0, 1, 2)) == [b"B", b"I", b"C"]
    cols(model, 2)[0].vtype = "S"
    assert get_attr(model, "VType", "v", cols(model, 2)) == [b"S"]
    assert get_attr(model, "IsInteger", "v", cols(model, 0, 1, 2)) == [1, 1, 0]


def test_character_write_refused_by_the_library(model):
    with pytest.raises(QuorvexError) as info:
        set_attr(model, "VType", "v", cols(model, 0, 1), ["B", "X"])
    assert info.value.errno == E.INVALID_ARGUMENT
    assert get_attr(model, "VType", "v", cols(model, 0, 1)) == [b"C", b"C"]


def test_character_attribute_at_model_level(model):
    with pytest.raises(AttributeError) as info:
        model.setAttr("vtype", "B")
    assert str(info.value) == missing("vtype")


def test_string_writes(model):
    set_attr(model, "VarName", "v", cols(model, 0, 1, 2), ("x0", "ÿ1", "x2"))
    assert get_attr(model, "ColName", "v", cols(model, 0, 1, 2)) == ["x0", "ÿ1", "x2"]
    set_attr(model, "ColName", "v", cols(model, 1), np.array(["arr"]))
    assert get_attr(model, "ColName", "v", cols(model, 1)) == ["arr"]
    cols(model, 2)[0].VarName = "single"
    assert get_attr(model, "ColName", "v", cols(model, 0, 1, 2)) == ["x0", "arr", "single"]


@pytest.mark.parametrize("values, exc", [
    (["a", 5, "c"], TypeError), ([b"a", "b", "c"], TypeError),
    ([["a"], ["b"], ["c"]], TypeError), (["a", "b\udcff", "c"], UnicodeEncodeError),
])
def test_string_writes_refused_before_the_call(model, values, exc):
    with pytest.raises(exc):
        set_attr(model, "ColName", "v", cols(model, 0, 1, 2), values)
    assert get_attr(model, "ColName", "v", cols(model, 0, 1, 2)) == ["", "", ""]


@pytest.mark.parametrize("write, text", [
    (lambda m: setattr(cols(m, 0)[0], "VarName", 5), "Attribute `VarName` takes a str, not int"),
    (lambda m: cols(m, 0)[0].setAttr("VarName", None),
     "Attribute `VarName` takes a str, not NoneType"),
    (lambda m: m.setAttr("ColName", cols(m, 0, 1), ["a", b"b"]),
     "Attribute `ColName` takes a str, not bytes"),
    (lambda m: setattr(m, "ModelName", 1.5), "Attribute `ModelName` takes a str, not float"),
])
def test_string_attributes_say_a_str_is_wanted(model, write, text):
    with pytest.raises(TypeError) as info:
        write(model)
    assert str(info.value) == text
    assert get_attr(model, "ColName", "v", cols(model, 0, 1, 2)) == ["", "", ""]


def test_model_level_string(model):
    model.setAttr("ProbName", "Modèl")
    assert model.getAttr("ModelName") == "Modèl"
    model.setAttr("modelname", ["from a list", "ignored"])
    assert model.getAttr("ProbName") == "from a list"
    with pytest.raises(TypeError):
        model.setAttr("ProbName", 5)
    with pytest.raises(QuorvexError) as info:
        model.setAttr("ProbName", "n" * 256)
    assert info.value.errno == E.INVALID_ARGUMENT
    assert model.getAttr("ProbName") == "from a list"


# --- model-level numbers ---

def test_model_level_double(model):
    model.setAttr("ObjConst", 2.5)
    assert model.getAttr("ObjCon") == 2.5
    model.setAttr("objcon", 3)
    assert model.getAttr("ObjConst") == 3.0
    model.setAttr("ObjConst", np.array([[4.5]]))
    assert model.getAttr("ObjConst") == 4.5
    with pytest.raises(QuorvexError) as info:
        model.setAttr("ObjConst", float("inf"))
    assert info.value.errno == E.MODEL_INPUT_ERROR
    assert model.getAttr("ObjConst") == 4.5


def test_model_sense(model):
    model.setAttr("ModelSense", QVX.MAXIMIZE)
    assert model.getAttr("ModelSense") == -1 and model.getAttr("MinSense") == 0
    model.setAttr("ModelSense", [[1], [2]])
    assert model.getAttr("ModelSense") == 1
    model.setAttr("ModelSense", np.array([-1]))
    assert model.getAttr("ModelSense") == -1
    with pytest.raises(QuorvexError) as info:
        model.setAttr("modelsense", 2)
    assert info.value.errno == E.INVALID_ARGUMENT
    assert model.getAttr("ModelSense") == -1


@pytest.mark.parametrize("value", [2 ** 31, 2 ** 32 + 1, -2 ** 31 - 1, 2 ** 40, 2 ** 62,
                                   np.int64(2 ** 40), np.uint32(2 ** 32 - 1), 2.0 ** 40])
def test_model_sense_outside_32_bits_overflows(model, value):
    with pytest.raises(OverflowError) as info:
        model.setAttr("ModelSense", value)
    assert str(info.value) == "value too large to convert to int"
    assert model.getAttr("ModelSense") == 1


@pytest.mark.parametrize("values", [[2 ** 32 + 1], [1, 2 ** 31], [-2 ** 31 - 1, 0],
                                    [np.int64(2 ** 40)]])
def test_integer_lists_outside_32_bits_overflow(model, values):
    with pytest.raises(OverflowError) as info:
        set_attr(model, "IsInteger", "v", cols(model, *range(len(values))), values)
    assert str(info.value) == "value too large to convert to int"


@pytest.mark.parametrize("write", [
    lambda m: m.setAttr("ModelSense", 2 ** 63), lambda m: m.setAttr("ModelSense", -2 ** 70),
    lambda m: m.setAttr("IsInteger", cols(m, 0, 1), [0, 2 ** 64]),
])
def test_integers_beyond_64_bits_overflow(model, write):
    with pytest.raises(OverflowError):
        write(model)
    assert model.getAttr("ModelSense") == 1


@pytest.mark.parametrize("name, kind, index, value, errno", [
    ("NumVars", "m", None, 4, -2011), ("Status", "m", None, 1, -2011),
    ("ObjVal", "m", None, 1.0, -2012), ("IsInteger", "v", 0, 1, -2011),
    ("X", "v", 0, 1.0, -2012), ("LB", "v", 3, 1.0, -2003),
    ("LB", "v", 0, float("nan"), -2000),
])
def test_library_refusals_surface_as_quorvex_error(model, name, kind, index, value, errno):
    with pytest.raises(QuorvexError) as info:
        if kind == "m":
            model.setAttr(name, value)
        else:
            cols(model, index)[0].setAttr(name, value)
    assert info.value.errno == errno
    assert lb(model) == [0, 1, 2]


def test_rows_and_aliases_write_the_same_data(rows):
    set_attr(rows, "RHS", "lin", rows_(rows, 0, 1), [7.0, 8.0])
    rows_(rows, 0)[0].ConstrName = "first"
    assert get_attr(rows, "RHS", "lin", rows_(rows, 1, 0)) == [8, 7]
    assert get_attr(rows, "RowName", "lin", rows_(rows, 0)) == ["first"]


# --- matrix attributes --------------------------------------------------------------------------

def read_psd(m, *idx):
    return get_attr(m, "PsdObj", "psdv", psdvars(m, *idx))


def write_psd(m, idx, matrices):
    set_attr(m, "PsdObj", "psdv", psdvars(m, *idx), matrices)


def test_matrix_reads_dense_and_sparse(psd):
    res = read_psd(psd, 0, 1, 2)
    assert len(res) == 3
    dense, sparse, empty = res
    assert isinstance(dense, np.ndarray) and dense.dtype == np.float64
    assert dense.tolist() == [[1.5, 0.0], [0.0, 2.5]]
    assert sp.issparse(sparse) and sparse.format == "coo" and sparse.shape == (3, 3)
    assert sparse.row.tolist() == [0, 1] and sparse.col.tolist() == [0, 2]
    assert sparse.data.tolist() == [4.0, 7.0]
    assert sp.issparse(empty) and empty.shape == (3, 3) and empty.nnz == 0
    assert psdvars(psd, 0)[0].psdobj.tolist() == [[1.5, 0.0], [0.0, 2.5]]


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


def test_matrix_attributes_exist_only_per_element(psd):
    with pytest.raises(AttributeError) as info:
        psd.getAttr("psdobj")
    assert str(info.value) == missing("psdobj")
    with pytest.raises(AttributeError) as info:
        psd.setAttr("PsdObj", [np.eye(2)])
    assert "does not exist" in str(info.value)


def test_psdx_before_a_solve(psd):
    with pytest.raises(QuorvexError) as info:
        psdvars(psd, 0)[0].PsdX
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
    write_psd(psd, [0], [make()])
    got = read_psd(psd, 0)[0]
    assert isinstance(got, np.ndarray)
    assert got.tolist() == [[1.0, 2.0], [2.0, 3.0]]


def test_matrices_given_as_an_object_array(psd):
    value = np.empty(2, dtype=object)
    value[0], value[1] = sp.identity(3, format="csr"), np.full((2, 2), 0.5)
    write_psd(psd, [1, 0], value)
    res = read_psd(psd, 0, 1)
    assert res[0].tolist() == [[0.5, 0.5], [0.5, 0.5]]
    assert res[1].toarray().tolist() == np.eye(3).tolist()


def test_dense_write_sends_every_cell_including_zeros(psd):
    psdvars(psd, 1)[0].psdobj = np.diag([1.0, 0.0, 2.0])
    got = read_psd(psd, 1)[0]
    assert got.toarray().tolist() == np.diag([1.0, 0.0, 2.0]).tolist()


@pytest.mark.parametrize("make", [sp.coo_matrix, sp.csr_matrix, sp.csc_array, sp.coo_array,
                                  sp.dok_matrix, sp.lil_array])
def test_sparse_matrix_write(psd, make):
    matrix = make(np.array([[0.0, 0.0, 3.0], [0.0, 0.0, 0.0], [3.0, 0.0, 0.0]]))
    write_psd(psd, [2], [matrix])
    got = read_psd(psd, 2)[0]
    assert got.toarray().tolist() == [[0, 0, 3], [0, 0, 0], [3, 0, 0]]


@pytest.mark.parametrize("dtype", [np.int64, np.float32, np.bool_, np.longdouble])
def test_sparse_matrix_values_of_other_number_types(psd, dtype):
    matrix = sp.coo_matrix(np.array([[0, 0, 1], [0, 0, 0], [1, 0, 0]], dtype=dtype))
    write_psd(psd, [2], [matrix])
    got = read_psd(psd, 2)[0]
    assert got.toarray().tolist() == [[0, 0, 1], [0, 0, 0], [1, 0, 0]]


def test_several_matrices_in_one_write(psd):
    sparse = sp.coo_matrix(([1.0, 2.0, 3.0], ([0, 1, 2], [0, 1, 2])), shape=(3, 3))
    dense = np.array([[5.0, 6.0], [6.0, 7.0]])
    write_psd(psd, [2, 0], (sparse, dense))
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
        write_psd(psd, [0], value)
    if text is not None:
        assert str(info.value) == text
    assert psd_unchanged(psd)


def test_too_few_matrices(psd):
    with pytest.raises(ValueError):
        write_psd(psd, [0, 1], [np.eye(2)])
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
        write_psd(psd, [0], [LyingShape(shape, np.eye(2))])
    assert psd_unchanged(psd)


@pytest.mark.parametrize("value, errno", [
    ([np.eye(3)], -2007), ([np.ones((2, 3))], -2008), ([np.array([[np.nan, 0], [0, 1]])], -2013),
    ([sp.coo_matrix(([1.0], ([0], [0])), shape=(3, 3))], -2007),
])
def test_matrix_writes_judged_by_the_library(psd, value, errno):
    with pytest.raises(QuorvexError) as info:
        write_psd(psd, [0], value)
    assert info.value.errno == errno
    assert psd_unchanged(psd)


def test_psdx_is_not_writable(psd):
    with pytest.raises(QuorvexError) as info:
        psdvars(psd, 0)[0].setAttr("PsdX", np.eye(2))
    assert info.value.errno == E.MODEL_INVALID_MAT_ATTR


def test_other_psd_attributes(psd):
    assert get_attr(psd, "Dim", "psdv", psdvars(psd, 0, 1, 2)) == [2, 3, 3]
    psdvars(psd, 1)[0].PsdVarName = "P1"
    assert get_attr(psd, "psdvarname", "psdv", psdvars(psd, 0, 1)) == ["", "P1"]
    assert psd.getAttr("NumPsdVars") == 3
