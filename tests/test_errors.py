"""QuorvexError: construction from codes and texts, read-only members, listing,
pickling and subclassing."""
import copy
import pickle
import types

import numpy as np
import pytest
from scipy import sparse

from conftest import LIB, header_error_table
from derozozad import QVX, Column, MVar, Model, QuorvexError, read

ERROR_TABLE = header_error_table()
UNKNOWN_TEXT = "Unknown error code."


def library_text(code):
    return LIB.QVXexplainerror(code).decode("utf-8")


class TextSubclass(str):
    pass


@pytest.mark.parametrize("args, kwargs, errno, message", [
    ((-2,), {}, -2, "Out of memory."),
    ((-3000,), {}, -3000, "No solution is available."),
    (("a text of my own",), {}, -1, "a text of my own"),
    (("Kürzel ä".encode("utf-8"),), {}, -1, "Kürzel ä"),
    ((b"",), {}, -1, ""),
    ((5, "own text"), {}, 5, "own text"),
    ((5, ""), {}, 5, ""),
    ((-2, None), {}, -2, "Out of memory."),
    (("first", "second"), {}, -1, "first"),
    ((3.9,), {}, 3, UNKNOWN_TEXT),
    ((-2.7,), {}, -2, "Out of memory."),
    ((True,), {}, 1, UNKNOWN_TEXT),
    ((), {"arg1": 7}, 7, UNKNOWN_TEXT),
    ((), {"arg1": 7, "arg2": "seven"}, 7, "seven"),
    ((7,), {"arg2": "seven"}, 7, "seven"),
    ((-2 ** 31,), {}, -2 ** 31, UNKNOWN_TEXT),
    ((2 ** 31 - 1,), {}, 2 ** 31 - 1, UNKNOWN_TEXT),
    ((12345,), {}, 12345, UNKNOWN_TEXT),
])
def test_construction(args, kwargs, errno, message):
    e = QuorvexError(*args, **kwargs)
    assert e.errno == errno and type(e.errno) is int
    assert e.message == message and type(e.message) is str
    assert e.args == (message,)
    assert str(e) == message
    assert repr(e) == "QuorvexError(%r)" % message


def test_int_subclass_and_index_objects_are_converted():
    class Code:
        def __index__(self):
            return -2

    assert QuorvexError(Code()).errno == -2
    assert QuorvexError(Code()).message == "Out of memory."


@pytest.mark.parametrize("args, kwargs, exc, text", [
    ((2 ** 31,), {}, OverflowError, "value too large to convert to int"),
    ((-2 ** 31 - 1,), {}, OverflowError, "value too large to convert to int"),
    ((2 ** 31, "given text"), {}, OverflowError, "value too large to convert to int"),
    ((2 ** 70,), {}, OverflowError, None),
    ((None,), {}, TypeError, None),
    ((float("nan"),), {}, ValueError, None),
    ((float("inf"),), {}, OverflowError, None),
    ((object(),), {}, TypeError, None),
    ((TextSubclass("x"),), {}, TypeError, "Expected unicode, got TextSubclass"),
    ((5, TextSubclass("x")), {}, TypeError,
     "Argument 'arg2' has incorrect type (expected str, got TextSubclass)"),
    (("text", b"bytes"), {}, TypeError,
     "Argument 'arg2' has incorrect type (expected str, got bytes)"),
    ((5, 7), {}, TypeError, "Argument 'arg2' has incorrect type (expected str, got int)"),
    ((), {}, TypeError, "__init__() takes at least 1 positional argument (0 given)"),
    ((1, "a", "b"), {}, TypeError, "__init__() takes at most 2 positional arguments (3 given)"),
    ((1, "a", "b", "c"), {}, TypeError,
     "__init__() takes at most 2 positional arguments (4 given)"),
    ((1,), {"code": 2}, TypeError, None),
    ((1,), {"arg1": 2}, TypeError, None),
    ((b"\xff",), {}, UnicodeDecodeError, None),
])
def test_construction_failures(args, kwargs, exc, text):
    with pytest.raises(exc) as info:
        QuorvexError(*args, **kwargs)
    if text is not None:
        assert str(info.value) == text


def test_raising_a_badly_built_error_raises_the_construction_error():
    with pytest.raises(TypeError):
        raise QuorvexError()


def test_reinitialising_replaces_code_message_and_args():
    e = QuorvexError("before")
    e.__init__(-2)
    assert (e.errno, e.message, e.args) == (-2, "Out of memory.", ("Out of memory.",))


def test_allocated_but_not_initialised():
    e = QuorvexError.__new__(QuorvexError)
    assert e.errno == 0
    assert e.message is None


@pytest.mark.parametrize("member", ["errno", "message"])
def test_members_are_read_only(member):
    e = QuorvexError("a text")
    with pytest.raises(TypeError, match="^Value is readonly$"):
        setattr(e, member, 5)
    with pytest.raises(AttributeError):
        delattr(e, member)
    assert (e.errno, e.message) == (-1, "a text")


def test_property_parts_called_directly():
    e = QuorvexError(4, "four")
    prop = QuorvexError.__dict__["errno"]
    assert prop.fget(e) == 4
    with pytest.raises(TypeError, match="^Value is readonly$"):
        prop.fset(e, 1)
    with pytest.raises(TypeError):
        prop.fget()
    with pytest.raises(TypeError):
        prop.fset(e)
    assert e.errno == 4


def test_instance_dictionary_stays_available():
    e = QuorvexError(-2)
    e.note = "kept"
    assert e.note == "kept"
    assert pickle.loads(pickle.dumps(e)).note == "kept"


def test_class_identity_and_documentation():
    assert QuorvexError.__name__ == "QuorvexError"
    assert QuorvexError.__module__ == "derozozad"
    assert QuorvexError.__doc__.strip() == (
        "Quorvex exception class to identify an error occurred in the system.")
    assert QuorvexError.errno.__doc__.strip() == (
        "The error code corresponding to the current exception.")
    assert QuorvexError.message.__doc__.strip() == (
        "Text description corresponding to the current exception")


@pytest.mark.parametrize("member", ["errno", "message"])
def test_members_are_properties_made_by_constant(member):
    prop = QuorvexError.__dict__[member]
    assert isinstance(prop, property)
    assert prop.fdel is None
    assert prop.fget.__qualname__ == "constant.<locals>.fget"
    assert prop.fset.__qualname__ == "constant.<locals>.fset"


def test_dir_lists_only_the_documented_members():
    assert dir(QuorvexError) == ["errno", "message"]


def test_dir_of_an_instance_is_the_ordinary_listing():
    listing = dir(QuorvexError(-2))
    for name in ("errno", "message", "args", "with_traceback", "__getmetaclass__"):
        assert name in listing


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickling_keeps_the_text_and_drops_the_code(protocol):
    e = QuorvexError(-2)
    back = pickle.loads(pickle.dumps(e, protocol))
    assert type(back) is QuorvexError
    assert back.message == "Out of memory."
    assert back.errno == -1
    assert back.args == ("Out of memory.",)


def test_copy_goes_through_the_same_reduction():
    back = copy.copy(QuorvexError(5, "five"))
    assert (back.errno, back.message) == (-1, "five")


class AppError(QuorvexError):
    pass


def test_python_subclass():
    with pytest.raises(QuorvexError) as info:
        raise AppError(-2)
    e = info.value
    assert type(e) is AppError
    assert (e.errno, e.message, str(e)) == (-2, "Out of memory.", "Out of memory.")
    assert AppError("own").errno == -1
    back = pickle.loads(pickle.dumps(AppError(-3000)))
    assert type(back) is AppError and back.message == "No solution is available."


def test_subclass_with_its_own_init_and_finaliser():
    seen = []

    class Finalised(QuorvexError):
        def __init__(self, code):
            super().__init__(code, "code %d" % code)

        def __del__(self):
            seen.append(self.message)

    e = Finalised(4)
    assert (e.errno, e.message) == (4, "code 4")
    del e
    assert seen == ["code 4"]


@pytest.mark.parametrize("name, code, text", ERROR_TABLE, ids=[r[0] for r in ERROR_TABLE])
def test_every_library_code_gives_the_library_text(name, code, text):
    e = QuorvexError(code)
    assert e.errno == code
    assert e.message == text == library_text(code)
    assert getattr(QVX.Error, name) == code


def test_unknown_codes_get_the_library_text_for_unknown_codes():
    assert QuorvexError(-7).message == library_text(-7) == UNKNOWN_TEXT


# --- the library's refusals name the argument and its value ---------------------------------------

@pytest.mark.parametrize("call, errno, message", [
    (lambda m, x, b: m.addVar(vtype="binary"), -3,
     "Invalid variable type 'b' (expected one of C, B, I, S, N)."),
    (lambda m, x, b: m.addVar(vtype="X"), -3,
     "Invalid variable type 'X' (expected one of C, B, I, S, N)."),
    (lambda m, x, b: x.setAttr("VType", "Q"), -3,
     "Invalid variable type 'Q' (expected one of C, B, I, S, N)."),
    (lambda m, x, b: m.addSOS(3, [x, b]), -2020, "Invalid SOS type 3 (expected one of 1, 2)."),
    (lambda m, x, b: m.setAttr("ModelSense", 5), -3,
     "Invalid ModelSense 5 (expected one of 1, -1)."),
    (lambda m, x, b: m.addVar(name="n" * 300), -2005,
     "Invalid variable name: 300 bytes (at most 255)."),
    (lambda m, x, b: m.addConstr(x <= 1, name="r" * 256), -2004,
     "Invalid constraint name: 256 bytes (at most 255)."),
    (lambda m, x, b: m.addVar(lb=float("nan")), -2000,
     "Invalid lower bound NaN (expected a number below 1e20)."),
    (lambda m, x, b: x.setAttr("UB", -1e30), -2000,
     "Invalid UB value -1e+30 (expected a number above -1e20)."),
    (lambda m, x, b: m.addConstr(float("inf") * x <= 1), -2000,
     "Invalid value inf in the coefficient of x (expected a finite number, of magnitude below"
     " 1e20)."),
    (lambda m, x, b: m.addGenConstrIndicator(b, True, x <= float("nan")), -2000,
     "Invalid right-hand side NaN (expected a finite number, of magnitude below 1e20)."),
])
def test_a_refused_argument_is_named_with_its_value(call, errno, message):
    m = Model()
    x, b = m.addVar(name="x"), m.addVar(vtype="B")
    with pytest.raises(QuorvexError) as info:
        call(m, x, b)
    assert (info.value.errno, info.value.message, str(info.value)) == (errno, message, message)
    assert (m.NumVars, m.NumConstrs, m.NumSOS, m.NumGenConstrs) == (2, 0, 0, 0)
    # An error made from a code alone is that code's explanation, whatever failed before.
    assert QuorvexError(errno).message == library_text(errno)


NAN = float("nan")
A = np.array([[1.0, 1.0, 1.0], [1.0, 1.0, NAN]])


@pytest.mark.parametrize("call, value, place", [
    (lambda m, v, c: m.addConstr(v.x + v.x + v.y + NAN * v.z <= 1), "NaN", "in the coefficient of z"),
    (lambda m, v, c: m.addConstr(v.x + NAN * v.u <= 1), "NaN",
     "in the coefficient of the variable of index 3"),
    (lambda m, v, c: m.addRange(v.x + 1e30 * v.y, 0, 1), "1e+30", "in the coefficient of y"),
    (lambda m, v, c: m.addLConstr(NAN * v.y + v.x, "<", 1), "NaN", "in the coefficient of y"),
    (lambda m, v, c: m.addGenConstrIndicator(v.b, True, v.x + NAN * v.y <= 1), "NaN",
     "in the coefficient of y"),
    (lambda m, v, c: m.addMConstr(A, [v.x, v.y, v.z], "<", [1, 1]), "NaN", "at A[1, 2]"),
    (lambda m, v, c: m.addMConstr(sparse.csr_matrix(A), [v.z, v.y, v.x], "<", [1, 1]), "NaN",
     "at A[1, 2]"),
    (lambda m, v, c: m.addMConstr(A, [v.x, v.y, v.x], "=", [1, 1]), "NaN",
     "in the coefficient of x in row 1 of A"),
    (lambda m, v, c: m.addConstr(A @ MVar.fromlist([v.x, v.y, v.z]) <= 1), "NaN",
     "in the coefficient of z in row [1]"),
    (lambda m, v, c: m.addConstr(MVar.fromlist([v.x, v.y, v.z, v.u]).reshape(2, 2) * A[:, 1:] >= 0),
     "NaN", "in the coefficient of the variable of index 3 in row [1,1]"),
    (lambda m, v, c: m.addConstr(MVar.fromlist([v.x, v.y])[0] + NAN * MVar.fromlist([v.y])[0] <= 1),
     "NaN", "in the coefficient of y"),
    (lambda m, v, c: m.addVar(column=Column([1.0, NAN], c[:2])), "NaN", "in the coefficient of c1"),
    (lambda m, v, c: m.addVar(column=Column([NAN], c[2:])), "NaN",
     "in the coefficient of the constraint of index 2"),
], ids=["expression", "unnamed", "huge", "addLConstr", "indicator", "addMConstr",
        "addMConstr-sparse", "addMConstr-repeated", "matrix-rows", "matrix-rows-2d",
        "matrix-row-0d", "column",
        "column-unnamed"])
def test_a_refused_coefficient_is_named_where_the_user_wrote_it(call, value, place):
    """The library numbers the entries of the arrays it is given, merged and sorted by column;
    the message names the term's variable, the matrix's cell and row, or the column's
    constraint."""
    m = Model()
    v = types.SimpleNamespace(**{n: m.addVar(name=n) for n in "xyz"})
    v.u, v.b = m.addVar(), m.addVar(vtype="B", name="b")
    rows = [m.addConstr(v.x <= 1, name="c0"), m.addConstr(v.y <= 1, name="c1"),
            m.addConstr(v.z <= 1)]
    counts = (m.NumVars, m.NumConstrs, m.NumGenConstrs)
    with pytest.raises(QuorvexError) as info:
        call(m, v, rows)
    assert (info.value.errno, info.value.message) == (
        -2000, "Invalid value %s %s (expected a finite number, of magnitude below 1e20)."
        % (value, place))
    assert (m.NumVars, m.NumConstrs, m.NumGenConstrs) == counts


C = np.array([[1.0, 2.0], [2.0, NAN]])
D = sparse.coo_matrix(([1.0, np.inf, 5.0], ([0, 2, 2], [1, 1, 1])), shape=(3, 3))
IN_ROW = "(expected a finite number, of magnitude below 1e20)."


@pytest.mark.parametrize("call, errno, message", [
    (lambda m, X, Y, x: m.addConstr(C * X + x >= 1), -2000,
     "Invalid value NaN in the coefficient matrix of X at [1, 1] " + IN_ROW),
    (lambda m, X, Y, x: m.addConstr(np.eye(2) * X + D * Y >= 1), -2000,
     "Invalid value inf in the coefficient matrix of the PSD variable of index 1 at [2, 1] "
     + IN_ROW),
    (lambda m, X, Y, x: m.addPsdVar(obj=C), -2000, "Invalid value NaN in obj at [1, 1] " + IN_ROW),
    (lambda m, X, Y, x: m.setObjective(np.eye(2) * X + D * Y), -2013,
     "Invalid value inf in the PsdObj matrix of the PSD variable of index 1 at [2, 1] "
     "(expected a finite number)."),
    (lambda m, X, Y, x: setattr(X, "psdobj", C), -2013,
     "Invalid value NaN in the PsdObj matrix of X at [1, 1] (expected a finite number)."),
], ids=["row", "row-second-term", "addPsdVar", "setObjective", "psdobj"])
def test_a_refused_psd_coefficient_is_named_by_its_matrix_cell(call, errno, message):
    """A semidefinite term's matrix goes to the library as its value, row by row: the cell the
    library refuses is the cell of the matrix the user wrote (repeated COO entries summed)."""
    m = Model()
    X, Y, x = m.addPsdVar(2, name="X"), m.addPsdVar(3), m.addVar(name="x")
    with pytest.raises(QuorvexError) as info:
        call(m, X, Y, x)
    assert (info.value.errno, info.value.message) == (errno, message)
    assert (m.NumPsdVars, m.NumPsdConstrs, m.NumConstrs) == (2, 0, 0)
    assert X.psdobj.toarray().tolist() == [[0, 0], [0, 0]]


# --- a refused write says why ----------------------------------------------------------------------

@pytest.mark.parametrize("suffix, change, reason", [
    (".mps", lambda m, x: m.addPsdVar(2), "MPS files cannot hold PSD variables or PSD constraints"),
    (".lp", lambda m, x: m.addPsdVar(2), "LP files cannot hold PSD variables or PSD constraints"),
    (".mps", lambda m, x: m.addRange(x, 5, 3, name="crossed"),
     "row 'crossed' has its lower side above its upper side, which MPS cannot express"),
    (".dat-s", lambda m, x: None, "minimisation: the format holds maximisation only"),
    (".dat-s", lambda m, x: (setattr(m, "ModelSense", -1), setattr(x, "VType", "I")),
     "column 0 is not continuous"),
], ids=["mps-psd", "lp-psd", "mps-crossed-row", "sdpa-minimisation", "sdpa-integer"])
def test_a_refused_write_names_its_reason(suffix, change, reason, tmp_path):
    m = Model()
    m.Params.OutputFlag = 0
    x = m.addVar(name="x")
    change(m, x)
    path = tmp_path / ("m" + suffix)
    with pytest.raises(QuorvexError) as info:
        m.write(str(path))
    message = f"Cannot write {path}: {reason}"
    assert (info.value.errno, info.value.message, str(info.value)) == (-1100, message, message)
    assert not path.exists()


# --- a refused read says where and why -------------------------------------------------------------

MPS_ROWS = "ROWS\n N obj\n L c1\n L c2\nCOLUMNS\n x obj 1 c1 1\n"


@pytest.mark.parametrize("name, text, read_into, errno, reason", [
    ("m.mps", "OBJNAME cots\n" + MPS_ROWS + "ENDATA\n", False, -1100,
     "line 1: OBJNAME names 'cots', which ROWS does not declare"),
    ("m.mps", MPS_ROWS + " y obj 1 c1 1\n x c2 1\nENDATA\n", False, -2000,
     "line 8: column 'x' is named again after other columns (the first on line 6)"),
    ("m.mst", "# MIP start\nx 1\nnot_a_column 2\n", True, -2005,
     "line 3: unknown column 'not_a_column'"),
], ids=["mps-objname", "mps-column-again", "mst-unknown-name"])
def test_a_refused_read_names_its_reason(name, text, read_into, errno, reason, tmp_path):
    """The log line that says why a file was refused is the exception's message too, for a new
    model (derozozad.read) and for a file read into one (Model.read)."""
    path = tmp_path / name
    path.write_text(text)
    m = Model()
    m.addVar(name="x")
    with pytest.raises(QuorvexError) as info:
        m.read(str(path)) if read_into else read(str(path))
    assert (info.value.errno, info.value.message) == (errno, f"Error reading {path}, {reason}")
    assert m.NumVars == 1
