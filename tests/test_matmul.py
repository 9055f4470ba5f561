"""The matrix product of MVar, MLinExpr and MQuadExpr with dense and sparse
array-likes, in either order, and with each other. Each result is compared,
cell by cell, with a plain loop over the sparse operand's stored entries in
storage order (or, for dense operands, with numpy's own object `@`)."""
import numpy as np
import pytest
import scipy.sparse as sp

from conftest import array_cells, assert_same_cells, new_model, read_expr
from derozozad import LinExpr, MLinExpr, MQuadExpr, MVar, QuadExpr, Var


@pytest.fixture(scope="module")
def xs():
    m = new_model(12)
    xs = m.getVars()
    return xs + [m]


def dense_cells(kind, xs, shape):
    """An object array of Var, LinExpr or QuadExpr cells, and its wrapper."""
    n = int(np.prod(shape))
    vars_ = np.array(xs[:n], dtype=object).reshape(shape)
    if kind == "mv":
        return vars_, MVar.fromlist(xs[:n]).reshape(*shape)
    if kind == "ml":
        cells = np.array([2 * v + i for i, v in enumerate(vars_.ravel())], dtype=object)
        return cells.reshape(shape), MLinExpr.new(cells.reshape(shape))
    cells = np.array([v * v + i for i, v in enumerate(vars_.ravel())], dtype=object)
    return cells.reshape(shape), MQuadExpr.new(cells.reshape(shape))


def add_entry(cell, element, value):
    if isinstance(element, Var):
        cell.addTerms(value, element)
    else:
        cell.add(element, value)


def loop_product(dense, sparse, dense_left, quadratic):
    """dense @ sparse (dense_left) or sparse @ dense, entry by entry."""
    one_dimensional = dense.ndim == 1
    if dense_left:
        d = dense.reshape(1, -1) if one_dimensional else dense
        s = sp.csc_matrix(sparse)
        m, n = d.shape[0], s.shape[1]
    else:
        d = dense.reshape(-1, 1) if one_dimensional else dense
        s = sp.csr_matrix(sparse)
        m, n = s.shape[0], d.shape[1]
    out = np.empty((m, n), dtype=object)
    for i in range(m):
        for j in range(n):
            cell = QuadExpr() if quadratic else LinExpr()
            line = j if dense_left else i
            for p in range(s.indptr[line], s.indptr[line + 1]):
                element = d[i, s.indices[p]] if dense_left else d[s.indices[p], j]
                add_entry(cell, element, s.data[p])
            out[i, j] = cell
    return out.reshape(max(m, n)) if one_dimensional else out


# A 3 x 4 sparse operand: row 0 stores column 0 twice and an explicit zero;
# column 3 has no entries.
def sparse_operand(form, transpose=False):
    data = np.array([1.5, 0.0, 2.0, -1.0, 4.0, 3.0])
    indices = np.array([0, 1, 0, 2, 1, 2], dtype=np.int32)
    indptr = np.array([0, 3, 4, 6], dtype=np.int32)
    s = sp.csr_matrix((data, indices, indptr), shape=(3, 4))
    s = s.T if transpose else s
    return {"csr_matrix": s.tocsr, "csr_array": lambda: sp.csr_array(s),
            "csc_matrix": s.tocsc, "coo_array": lambda: sp.coo_array(s),
            "int_csr": lambda: s.tocsr().astype(np.int64)}[form]()


FORMS = ["csr_matrix", "csr_array", "csc_matrix", "coo_array", "int_csr"]


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("kind", ["mv", "ml", "mq"])
@pytest.mark.parametrize("dense_left, dense_shape", [
    (True, (2, 3)), (True, (3,)), (False, (4, 2)), (False, (4,)),
])
def test_dense_and_sparse(xs, form, kind, dense_left, dense_shape):
    cells, wrapper = dense_cells(kind, xs, dense_shape)
    s = sparse_operand(form)
    expected = loop_product(cells, s.astype(np.float64), dense_left, kind == "mq")
    results = [wrapper @ s] if dense_left else [s @ wrapper, wrapper.__rmatmul__(s)]
    for result in results:
        assert type(result) is (MQuadExpr if kind == "mq" else MLinExpr)
        assert_same_cells(result, expected)
        assert len({id(c) for c in array_cells(result).ravel()}) == result.size


SPARSE_FORMS = ["csr_matrix", "csr_array", "csc_matrix", "csc_array", "coo_matrix",
                "coo_array", "lil_array", "dok_array", "bsr_array", "dia_array"]


@pytest.mark.parametrize("form", SPARSE_FORMS)
@pytest.mark.parametrize("kind", ["mv", "ml", "mq"])
@pytest.mark.parametrize("dense_left", [True, False])
def test_an_empty_sparse_operand_gives_an_empty_product(xs, form, kind, dense_left):
    # (0, 3) @ x and x @ (3, 0): shape (0,), as with a dense operand.
    _, wrapper = dense_cells(kind, xs, (3,))
    shape = (3, 0) if dense_left else (0, 3)
    empty = getattr(sp, form)(shape, dtype=np.float64)
    dense_result = wrapper @ np.zeros(shape) if dense_left else np.zeros(shape) @ wrapper
    for result in [wrapper @ empty] if dense_left else [empty @ wrapper, wrapper.__rmatmul__(empty)]:
        assert type(result) is type(dense_result) is (MQuadExpr if kind == "mq" else MLinExpr)
        assert result.shape == dense_result.shape == (0,)


def test_term_order_is_storage_order(xs):
    s = sparse_operand("csr_matrix")
    # row 0 stores column 0 twice (1.5, then 2.0) and an explicit zero
    row0 = (s @ MVar.fromlist(xs[:4]))[0].item()
    assert read_expr(row0) == ([(1.5, xs[0]), (2.0, xs[0])], 0.0)
    column0 = (MVar.fromlist(xs[:3]) @ s)[0].item()
    assert read_expr(column0) == ([(1.5, xs[0]), (2.0, xs[0])], 0.0)


@pytest.mark.parametrize("a_shape, x_shape", [
    ((2, 3), (3,)), ((3,), (3, 2)), ((2, 3), (3, 2)), ((3,), (3,)), ((2, 0), (0,)), ((0,), (0, 2)),
    ((2, 3), (3, 1)),
])
@pytest.mark.parametrize("dtype", [np.float64, np.int64, np.bool_, np.float32])
def test_numeric_dense_times_variables(xs, a_shape, x_shape, dtype):
    """Identical to numpy's object `@` on the cells, in both orders."""
    rng = np.random.default_rng(3)
    a = (rng.integers(-2, 3, a_shape)).astype(dtype)
    n = int(np.prod(x_shape))
    cells = np.array(xs[:n], dtype=object).reshape(x_shape)
    x = MVar.fromlist(cells)
    for result, expected in ((a @ x, np.matmul(a, cells)),
                             (x.T @ a.T, np.matmul(cells.T, a.T))):
        assert type(result) is MLinExpr
        assert_same_cells(result, np.asarray(expected if isinstance(expected, np.ndarray)
                                       else np.array(expected, dtype=object)))


@pytest.mark.parametrize("make, cls", [
    (lambda x, y: x @ y.T, MQuadExpr),
    (lambda x, y: (x + 1) @ y.T, MQuadExpr),
    (lambda x, y: x @ (2 * y.T), MQuadExpr),
    (lambda x, y: (x * 1) @ (y.T * 1), MQuadExpr),
    (lambda x, y: [[1, 2, 3]] @ x.T, MLinExpr),
    (lambda x, y: x @ [1.0, 2.0, 3.0], MLinExpr),
    (lambda x, y: (x * x) @ np.ones(3), MQuadExpr),
    (lambda x, y: np.ones((2, 2)) @ (x * x), MQuadExpr),
])
def test_products_left_to_numpy(xs, make, cls):
    x = MVar.fromlist(xs[:6]).reshape(2, 3)
    y = MVar.fromlist(xs[6:12]).reshape(2, 3)
    result = make(x, y)
    assert type(result) is cls
    # The same with the cells in plain object arrays: numpy's own operators.
    expected = make(array_cells(x), array_cells(y))
    assert_same_cells(result, expected)


@pytest.mark.parametrize("make, exc, text", [
    (lambda x, s: x.reshape(2, 2) @ sp.eye(3, 5, format="csr"), ValueError,
     "matmul: (2, 2) @ (3, 5) operation not support"),
    (lambda x, s: x[:3] @ sp.eye(4, 5, format="csr"), ValueError,
     "matmul: (1, 3) @ (4, 5) operation not support"),
    (lambda x, s: sp.eye(2, 4, format="csr") @ x[:3], ValueError,
     "matmul: (2, 4) @ (3, 1) operation not support"),
    (lambda x, s: x.reshape(1, 2, 2) @ sp.eye(2, format="csr"), ValueError,
     "matmul: (1, 2, 2) @ (2, 2) operation not support"),
    (lambda x, s: (x[:0].reshape(0, 3) + 0) @ sp.eye(3, 2, format="csr"), ValueError,
     "ndarray is empty"),
    (lambda x, s: MVar.fromlist([1, 2, 3]) @ sp.eye(3, format="csr"), TypeError,
     "Cannot convert int to derozozad.Var"),
    (lambda x, s: MVar.fromlist(np.array([None, None], dtype=object)) @ sp.eye(2, format="csr"),
     TypeError, "Cannot convert NoneType to derozozad.Var"),
    (lambda x, s: MVar.fromlist(np.array([x[0].item(), None], dtype=object)) @ sp.eye(2, format="csr"),
     TypeError, "Cannot convert NoneType to derozozad.Var"),
    (lambda x, s: MVar.fromlist(np.array([x[0].item(), 2 * x[1].item()], dtype=object))
     @ sp.eye(2, format="csr"), TypeError, "Cannot convert derozozad.LinExpr to derozozad.Var"),
    (lambda x, s: (x * x) @ x, TypeError, "unsupported operand type(s) for @: `MQuadExpr` and `MVar`"),
    (lambda x, s: x @ (x * x), TypeError, "unsupported operand type(s) for @: `MVar` and `MQuadExpr`"),
    (lambda x, s: x @ 2, TypeError, "unsupported operand type(s) for @: `MVar` and `int`"),
    (lambda x, s: 2 @ x, TypeError, "unsupported operand type(s) for @: `int` and `MVar`"),
    (lambda x, s: x @ "ab", TypeError, "unsupported operand type(s) for @: `MVar` and `str`"),
    (lambda x, s: x[0].item() @ x, TypeError, "unsupported operand type(s) for @: `Var` and `MVar`"),
    (lambda x, s: np.ones(2) @ x[0].item(), TypeError,
     "unsupported operand type(s) for @: `ndarray` and `Var`"),
    (lambda x, s: x.__rmatmul__(3), TypeError, "unsupported operand type(s) for @: `int` and `MVar`"),
])
def test_refusals(xs, make, exc, text):
    x = MVar.fromlist(xs[:4])
    with pytest.raises(exc) as info:
        make(x, None)
    if text is not None:
        assert str(info.value) == text


def test_unreached_odd_elements_pass(xs):
    cells = np.array([xs[0], None], dtype=object)
    result = MVar.fromlist(cells) @ sp.csr_matrix(np.array([[1.0], [0.0]]))
    assert read_expr(result[0].item()) == ([(1.0, xs[0])], 0.0)


def malformed(change):
    s = sp.csr_matrix(np.array([[1.0, 0.0, 2.0], [0.0, 3.0, 0.0]]))
    change(s)
    return s


def widen(s, name, value=None):
    array = getattr(s, name).astype(np.int64)
    if value is not None:
        array[0] = value
    setattr(s, name, array)


def strided(s, name):
    array = getattr(s, name)
    spaced = np.zeros(2 * array.size, dtype=array.dtype)
    spaced[::2] = array
    setattr(s, name, spaced[::2])


@pytest.mark.parametrize("change, text", [
    (lambda s: widen(s, "indices"), None),
    (lambda s: widen(s, "indptr"), None),
    (lambda s: strided(s, "indices"), None),
    (lambda s: strided(s, "data"), None),
    (lambda s: widen(s, "indices", 2 ** 40), "matmul: the sparse operand's indices do not fit 32 bits"),
    (lambda s: s.indices.__setitem__(0, 3), "matmul: the sparse operand has an index out of range"),
    (lambda s: s.indices.__setitem__(0, -1), "matmul: the sparse operand has an index out of range"),
    (lambda s: setattr(s, "indptr", s.indptr[:-1]),
     "matmul: the sparse operand's indptr has 2 entries, not 3"),
    (lambda s: s.indptr.__setitem__(2, 7),
     "matmul: the sparse operand's indptr points outside its entries"),
    (lambda s: setattr(s, "data", s.data[:2]),
     "matmul: the sparse operand's indptr points outside its entries"),
    (lambda s: s.indptr.__setitem__(slice(None), [0, 3, 2]),
     "matmul: the sparse operand's indptr decreases"),
    (lambda s: setattr(s, "indices", s.indices.astype(np.float64)),
     "matmul: the sparse operand's indices are not integers"),
])
def test_malformed_sparse_operands(xs, change, text):
    x = MVar.fromlist(xs[:3])
    s = malformed(change)
    if text is None:
        assert_same_cells(s @ x, loop_product(np.array(xs[:3], dtype=object),
                                        sp.csr_matrix(np.array([[1.0, 0.0, 2.0], [0.0, 3.0, 0.0]])),
                                        False, False))
        return
    with pytest.raises(ValueError) as info:
        s @ x
    assert str(info.value) == text
