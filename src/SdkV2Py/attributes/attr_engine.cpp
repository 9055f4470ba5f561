/*
 * Reads and writes solver attributes by name, for the model or for a list of its objects, and
 * converts between library values and numpy arrays or scalars, str, bytes and scipy matrices.
 * attribute_row maps a name to its table row through a bounded cache. resolve then asks the
 * library for the type and owner kind, and refuses a kind letter that differs from objtype.
 * get_attr and set_attr follow the same order: row check, object indices, resolve, then one
 * library call per list. Matrix attributes travel as a MatrixPacking: it is built by pack_matrices
 * on writes and checked by check_packing on reads.
 */
#include "attributes/attr_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "attributes/psd_coefficient.hpp"
#include "foundation/args.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numbers.hpp"
#include "foundation/numpy.hpp"
#include "foundation/strings.hpp"
#include "objects/objects.hpp"

namespace zdd {

namespace {

// One letter per attribute type code, in the same order as AttrType.
const char* const kTypeLetters[] = {"c", "i", "d", "s", "m"};
// Indexed by the owner kind code 0..7 that QVXgetattrinfo reports. resolve compares objtype with
// the letter at that index, and kind_of_tag maps a tag back to its index, so "lin" is kind 2.
const char* const kKindLetters[] = {"m", "v", "lin", "sos", "qc", "gen", "psdv", "psdc"};

// Values 0..4 match the type codes resolve accepts, so a library code is cast straight to this
// enum.
enum class AttrType { kChar, kInt, kDouble, kString, kMatrix };

// Never returns. The message shows the name as the caller gave it, through %S.
[[noreturn]] void no_such_attribute(PyObject* attrname) {
  raise_format(PyExc_AttributeError, "Attribute `%S` does not exist", attrname);
}

// Names met so far (exact str) -> their row or -1. Bounded, so that code
// probing many generated names cannot grow it without end; beyond the bound
// a name is matched afresh each time.
constexpr Py_ssize_t kMaxKnownNames = 4096;

// One dict shared by every call and created on first use. If that creation fails the pointer stays
// null, and every later call throws again.
PyObject* known_names() {
  static PyObject* names = PyDict_New();  // kept for the process
  if (!names) throw PyError{};
  return names;
}

// The row whose key (the canonical name with '/' written '_', lower case)
// is `key`, or -1.
int row_of_key(PyObject* key) {
  // state.attrs maps a key to a list whose item 0 is the canonical name. The row is then found by
  // a linear scan of kAttributeRows for that name.
  PyObject* entry = PyDict_GetItemWithError(state.attrs, key);
  if (!entry) {
    // A NULL result with no error set is a plain miss, not a failure.
    if (PyErr_Occurred()) throw PyError{};
    return -1;
  }
  const char* canonical = str_utf8(PyList_GET_ITEM(entry, 0));
  for (int row = 0; row < kNumAttributeRows; ++row)
    if (std::strcmp(kAttributeRows[row].name, canonical) == 0) return row;
  return -1;
}

// numpy's scalar of `typenum` holding *value, as an array's item reads.
Ref numpy_scalar(int typenum, const void* value) {
  // A float64 or int32 scalar: one object from its type's allocator, with
  // no descriptor or array machinery (a handle's attribute read is one).
  if (typenum == NPY_FLOAT64) {
    PyObject* scalar = PyArrayScalar_New(Double);
    if (!scalar) throw PyError{};
    PyArrayScalar_ASSIGN(scalar, Double, *static_cast<const double*>(value));
    return Ref::steal(scalar);
  }
  if (typenum == NPY_INT32) {
    PyObject* scalar = PyArrayScalar_New(Int);
    if (!scalar) throw PyError{};
    PyArrayScalar_ASSIGN(scalar, Int, *static_cast<const int*>(value));
    return Ref::steal(scalar);
  }
  // Other types go through a descriptor. PyArray_Scalar copies the bytes at value into a new
  // scalar and does not take the descriptor's reference, so that reference is released here
  // whether or not the scalar was made.
  PyArray_Descr* descr = PyArray_DescrFromType(typenum);
  if (!descr) throw PyError{};
  Ref scalar = Ref::steal(PyArray_Scalar(const_cast<void*>(value), descr, nullptr));
  Py_DECREF(descr);
  if (!scalar) throw PyError{};
  return scalar;
}

// What resolve learns: the canonical name to pass to the library, and the attribute's type code.
struct Resolved {
  const char* cname;  // canonical name
  AttrType type;
};

// The attribute's row; AttributeError before any library call for a name
// that is no attribute name.
int known_row(PyObject* attrname) {
  const int row = attribute_row(attrname);
  if (row < 0) no_such_attribute(attrname);
  return row;
}

// The library's type and owner kind of the attribute, and the kind check
// shared by reading and writing.
Resolved resolve(QVXmodel mdl, PyObject* attrname, PyObject* objtype, int row) {
  // kChar is only a placeholder. The type is filled in from the library after both range checks
  // pass.
  Resolved r{kAttributeRows[row].name, AttrType::kChar};
  int type = 0, kind = 0, flag = 0;
  // A failing status raises here, before the owner kind is compared, so an error about the model
  // outranks the AttributeError.
  check_status(QVXgetattrinfo(mdl, r.cname, &type, &kind, &flag));
  if (type < 0 || type > 4 || kind < 0 || kind > 7)
    raise_error("The solver library reported an unknown attribute type or owner");
  // A name that is valid for another owner kind is reported as missing. For example, if the
  // library reports kind 1 ("v") while objtype is "lin", this raises AttributeError.
  if (PyUnicode_CompareWithASCIIString(objtype, kKindLetters[kind]) != 0) no_such_attribute(attrname);
  r.type = static_cast<AttrType>(type);
  return r;
}

// The index of one element: the field of the module's own handle classes,
// the `index` attribute of anything else (a subclass may redefine it).
int element_index(PyObject* item) {
  // Exact handles give index_ directly. On either path, library_index refuses a negative index,
  // which marks a removed object.
  if (is_exact_handle(item)) return library_index(as_handle(item)->index_);
  Ref index = Ref::check(PyObject_GetAttr(item, ZDD_NAME("index")));
  return library_index(to_c_int(index.get()));
}

// The `index` of every element, in iteration order. A one-dimensional object
// array (the raveled cells of MVar and MConstr) is read through its data, so
// a large array of handles costs no Python call per cell.
std::vector<int> indices_of(PyObject* element) {
  std::vector<int> ind;
  if (PyArray_Check(element)) {
    auto* array = reinterpret_cast<PyArrayObject*>(element);
    if (PyArray_TYPE(array) == NPY_OBJECT && PyArray_NDIM(array) == 1) {
      const npy_intp n = PyArray_DIM(array, 0);
      ind.reserve(size_t(n));
      for (npy_intp i = 0; i < n; ++i) {
        // Held while a subclass's `index` runs Python code that may replace the cell.
        Ref item = Ref::borrow(*static_cast<PyObject**>(PyArray_GETPTR1(array, i)));
        // A NULL cell is refused rather than passed to element_index.
        if (!item) raise(PyExc_TypeError, "an object array holds a NULL cell");
        ind.push_back(element_index(item.get()));
      }
      return ind;
    }
  }
  // Any other iterable. The length hint only presizes the vector (0 when unknown); a negative
  // answer means an error is set.
  const Py_ssize_t hint = PyObject_LengthHint(element, 0);
  if (hint < 0) throw PyError{};
  ind.reserve(size_t(hint));
  Ref iterator = Ref::check(PyObject_GetIter(element));
  // PyIter_Next returns NULL both at the end and on error. The PyErr_Occurred check after the loop
  // tells the two apart.
  while (Ref item = Ref::steal(PyIter_Next(iterator.get())))
    ind.push_back(element_index(item.get()));
  if (PyErr_Occurred()) throw PyError{};
  return ind;
}

// A zero-filled one-dimensional array. get_attr's int and double reads write straight into its
// data.
Ref new_array(npy_intp size, int typenum) {
  npy_intp dims[1] = {size};
  return Ref::check(PyArray_ZEROS(1, dims, typenum, 0));
}

// Stores `value` as item i of a one-dimensional object array, as itself.
void set_object_item(PyObject* array, npy_intp i, PyObject* value) {
  // The array keeps its own reference to value. The cell's previous object, if any, is released by
  // Py_XSETREF only after the new one is stored.
  auto** data = static_cast<PyObject**>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)));
  Py_INCREF(value);
  Py_XSETREF(data[i], value);
}

// A typed pointer to the first cell. Callers rely on the array being C-contiguous and of the
// matching dtype.
template <class T>
T* data_of(PyObject* array) {
  return static_cast<T*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)));
}

// --- Matrix attributes

// The library's packing must be consistent before it is used.
void check_packing(const MatrixPacking& p, int n) {
  // Matrix i owns the entries from begs[i] up to begs[i+1], and the last matrix runs up to total.
  // The first must start at 0, and no range may run backward or past total. Extents must be
  // non-negative with at most INT32_MAX cells, and every position must lie in [0, rows*cols), so a
  // 2×3 matrix accepts positions 0..5.
  for (int i = 0; i < n; ++i) {
    const int start = p.begs[size_t(i)], end = i + 1 < n ? p.begs[size_t(i) + 1] : p.total;
    // The product is taken in 64 bits, so rows*cols cannot overflow before the bound check.
    const int64_t cells = int64_t(p.rows[size_t(i)]) * p.cols[size_t(i)];
    if ((i == 0 && start != 0) || start < 0 || end < start || end > p.total || p.rows[size_t(i)] < 0 ||
        p.cols[size_t(i)] < 0 || cells > INT32_MAX)
      raise_error("The solver library returned an inconsistent matrix packing");
    for (int j = start; j < end; ++j)
      if (p.positions[size_t(j)] < 0 || p.positions[size_t(j)] >= cells)
        raise_error("The solver library returned an inconsistent matrix packing");
  }
}

// Fills object array res with one matrix per index. The first call passes null buffers to learn
// the entry count; the buffers are then sized and the second call must report the same count.
void get_matrix_attr(QVXmodel mdl, const char* cname, const std::vector<int>& ind, PyObject* res) {
  const int n = static_cast<int>(ind.size());
  // An empty index list has no matrix to read and is reported like an unknown name.
  if (n == 0) raise_format(PyExc_AttributeError, "Attribute `%s` does not exist", cname);
  MatrixPacking p;
  check_status(QVXgetmatattrlist(mdl, cname, n, ind.data(), &p.total, nullptr, nullptr,
                                 nullptr, nullptr, nullptr));
  if (p.total < 0) raise_error("The solver library returned an inconsistent matrix packing");
  // counted keeps the first answer, so a total that changes between the two calls is caught.
  const int counted = p.total;
  p.begs.resize(size_t(n));
  p.rows.resize(size_t(n));
  p.cols.resize(size_t(n));
  p.positions.resize(size_t(counted));
  p.values.resize(size_t(counted));
  check_status(QVXgetmatattrlist(mdl, cname, n, ind.data(), &p.total, p.begs.data(),
                                 p.rows.data(), p.cols.data(), p.positions.data(), p.values.data()));
  if (p.total != counted) raise_error("The solver library returned an inconsistent matrix packing");
  // The packing is checked before any position is used to index cells.
  check_packing(p, n);
  Ref coo = Ref::check(PyObject_GetAttrString(state.sparse, "coo_matrix"));
  Ref zeros = Ref::check(PyObject_GetAttrString(state.numpy, "zeros"));
  for (int i = 0; i < n; ++i) {
    const int start = p.begs[size_t(i)], end = i + 1 < n ? p.begs[size_t(i) + 1] : p.total;
    const int nnz = end - start, r = p.rows[size_t(i)], c = p.cols[size_t(i)];
    Ref shape = Ref::check(Py_BuildValue("(ii)", r, c));
    Ref matrix;
    // The result is sparse when fewer than half the cells are set. In a 2×3 matrix (6 cells), 2
    // entries give 4 < 6 and a coo_matrix, while 3 entries give 6, not below 6, and a dense array.
    if (2 * int64_t(nnz) < int64_t(r) * c) {
      Ref row_list = Ref::check(PyList_New(nnz)), col_list = Ref::check(PyList_New(nnz));
      Ref val_list = Ref::check(PyList_New(nnz));
      for (int j = 0; j < nnz; ++j) {
        const int pos = p.positions[size_t(start + j)];
        // A row-major position is split back into coordinates, so position 4 with c = 3 is row 1,
        // column 1. c is nonzero here, since any entry needs a position below r*c.
        PyList_SET_ITEM(row_list.get(), j, checked(PyLong_FromLong(pos / c)));
        PyList_SET_ITEM(col_list.get(), j, checked(PyLong_FromLong(pos % c)));
        PyList_SET_ITEM(val_list.get(), j, checked(PyFloat_FromDouble(p.values[size_t(start + j)])));
      }
      Ref coords = Ref::check(PyTuple_Pack(2, row_list.get(), col_list.get()));
      Ref data = Ref::check(PyTuple_Pack(2, val_list.get(), coords.get()));
      Ref args = Ref::check(PyTuple_Pack(1, data.get()));
      Ref kwargs = Ref::check(Py_BuildValue("{s:O}", "shape", shape.get()));
      // The call is coo_matrix((values, (rows, cols)), shape=(r, c)).
      matrix = Ref::check(PyObject_Call(coo.get(), args.get(), kwargs.get()));
    } else {
      // numpy.zeros(shape) gives a C-ordered float64 array, so each position indexes its data
      // directly.
      matrix = Ref::check(PyObject_CallOneArg(zeros.get(), shape.get()));
      double* cells = data_of<double>(matrix.get());
      for (int j = start; j < end; ++j) cells[p.positions[size_t(j)]] = p.values[size_t(j)];
    }
    set_object_item(res, i, matrix.get());
  }
}

}  // namespace

// Concatenates entries in order, and begs records each matrix's offset: matrices with 2 and 3
// entries give begs [0, 2] and total 5. The total is counted in 64 bits and refused above
// INT32_MAX before anything is copied.
MatrixPacking pack_coefficients(const std::vector<CoefficientEntries>& matrices) {
  MatrixPacking p;
  int64_t total = 0;
  for (const CoefficientEntries& m : matrices) total += int64_t(m.positions.size());
  if (total > INT32_MAX) raise(PyExc_OverflowError, "value too large to convert to int");
  p.total = static_cast<int>(total);
  p.positions.reserve(size_t(total));
  p.values.reserve(size_t(total));
  for (const CoefficientEntries& m : matrices) {
    p.begs.push_back(static_cast<int>(p.positions.size()));
    p.rows.push_back(m.rows);
    p.cols.push_back(m.cols);
    p.positions.insert(p.positions.end(), m.positions.begin(), m.positions.end());
    p.values.insert(p.values.end(), m.values.begin(), m.values.end());
  }
  return p;
}

MatrixPacking pack_matrices(PyObject* const* matrices, int n) {
  std::vector<CoefficientEntries> read;
  read.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    // The matrix's shape is what the library is told, so its cells must
    // have it; a value without one (a nested list) is no matrix here.
    Ref shape = Ref::check(PyObject_GetAttrString(matrices[i], "shape"));
    const int rows = to_c_int(Ref::check(PySequence_GetItem(shape.get(), 0)).get());
    const int cols = to_c_int(Ref::check(PySequence_GetItem(shape.get(), 1)).get());
    read.push_back(coefficient_entries(matrices[i]));
    // The shape the object reports must equal the extents its cells were read with.
    if (read.back().rows != rows || read.back().cols != cols)
      raise(PyExc_ValueError, "A matrix's values do not match its shape");
  }
  return pack_coefficients(read);
}

std::string psd_variable_name(QVXmodel mdl, int psdvar) {
  char* name = nullptr;
  // If the read fails or gives an empty name, the index text is used instead; a failing status is
  // not raised here.
  if (QVXgetstrattrlist(mdl, "PsdVarName", 1, &psdvar, &name) == 0 && name && *name) return name;
  return "the PSD variable of index " + std::to_string(psdvar);
}

void set_psd_matrices(QVXmodel mdl, const char* cname, const std::vector<int>& psdvars,
                      const MatrixPacking& p) {
  const int status =
      QVXsetmatattrlist(mdl, cname, int(psdvars.size()), psdvars.data(), p.total, p.begs.data(),
                        p.rows.data(), p.cols.data(), p.positions.data(), p.values.data());
  if (status == 0) return;
  // The library says only that some entry is not finite: name the first as
  // the user finds it, each matrix having gone to it row by row as given.
  const auto bad = std::find_if(p.values.begin(), p.values.end(),
                                [](double v) { return !std::isfinite(v); });
  // Any other failure, or a failure where every value is finite, goes to check_status as the
  // library's own status.
  if (status != QVX_ERR_MODEL_INVALID_REAL_ATTR_SYM_MAT || bad == p.values.end())
    check_status(status);
  const size_t entry = size_t(bad - p.values.begin());
  size_t m = 0;
  while (m + 1 < psdvars.size() && size_t(p.begs[m + 1]) <= entry) ++m;
  // max(..., 1) keeps the division defined. The cell is the row-major position split, so position
  // 7 in a 3-column matrix is [2, 1].
  const int cols = std::max(p.cols[m], 1), at = p.positions[entry];
  const std::string text = std::string("Invalid value ") +
                           (std::isnan(*bad) ? "NaN" : *bad > 0 ? "inf" : "-inf") + " in the " +
                           cname + " matrix of " + psd_variable_name(mdl, psdvars[m]) + " at [" +
                           std::to_string(at / cols) +
                           ", " + std::to_string(at % cols) + "] (expected a finite number).";
  raise_status(status, text.c_str());
}

namespace {

// val must be an object array holding exactly one matrix per index. All matrices are read and
// packed before the library is called.
void set_matrix_attr(QVXmodel mdl, const char* cname, const std::vector<int>& ind, PyObject* val) {
  const int n = static_cast<int>(ind.size());
  if (n == 0) raise_format(PyExc_AttributeError, "Attribute `%s` does not exist", cname);
  const npy_intp count = PyArray_SIZE(reinterpret_cast<PyArrayObject*>(val));
  if (count != n) raise(PyExc_ValueError, "Expect one matrix per object");
  set_psd_matrices(mdl, cname, ind, pack_matrices(data_of<PyObject*>(val), n));
}

// --- Value conversion for writes

// numpy's array of `values` with `typenum`, C-contiguous.
Ref array_of(PyObject* values, int typenum) {
  // ENSURECOPY gives a fresh array owned by the caller, whatever values was.
  return Ref::check(PyArray_FROM_OTF(values, typenum, NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED |
                                                          NPY_ARRAY_ENSURECOPY));
}

// A C int from one value, never wrapping: ints beyond 32 bits and floats
// outside the int range are refused.
int int_value(PyObject* item) {
  if (PyLong_Check(item)) return int_object_to_c_int(item);
  if (PyFloat_Check(item)) {
    const double v = PyFloat_AS_DOUBLE(item);
    if (std::isnan(v)) raise(PyExc_ValueError, "cannot convert float NaN to integer");
    if (std::isinf(v)) raise(PyExc_OverflowError, "cannot convert float infinity to integer");
    // Truncates toward zero as int() does, so 2.9 gives 2 and -2.9 gives -2. The range is checked
    // after truncation, so 2147483647.5 is accepted as 2147483647.
    const double t = std::trunc(v);
    if (t < -2147483648.0 || t > 2147483647.0)
      raise(PyExc_OverflowError, "value too large to convert to int");
    return static_cast<int>(t);
  }
  // Any other object goes through int() conversion, then the same 32-bit check.
  Ref converted = Ref::check(PyNumber_Long(item));
  return int_object_to_c_int(converted.get());
}

// Flattens values of any shape into an object array and converts each cell with int_value, so
// every cell gets its refusals rather than numpy's wrapping cast.
std::vector<int> int_values(PyObject* values) {
  Ref objects = array_of(values, NPY_OBJECT);
  const npy_intp size = PyArray_SIZE(reinterpret_cast<PyArrayObject*>(objects.get()));
  PyObject** items = data_of<PyObject*>(objects.get());
  std::vector<int> out(static_cast<size_t>(size));
  for (npy_intp k = 0; k < size; ++k) out[size_t(k)] = int_value(items[k]);
  return out;
}

// One value per object: a value left over would be dropped without a word.
void require_count(npy_intp have, int n) {
  if (have < n) raise(PyExc_ValueError, "fewer values than objects to set");
  if (have > n) raise(PyExc_ValueError, "more values than objects to set");
}

// A model attribute takes its one value.
void require_value(npy_intp have) {
  // More than one value is not refused here; only the first is written.
  if (have < 1) raise(PyExc_ValueError, "fewer values than objects to set");
}

// Wraps a model-level value, so it takes the same list path as per-object values.
Ref one_entry_list(PyObject* value) { return Ref::check(Py_BuildValue("[O]", value)); }

// Looks up numpy.<function> afresh on each call.
Ref call_numpy(const char* function, PyObject* arg) {
  Ref f = Ref::check(PyObject_GetAttrString(state.numpy, function));
  return Ref::check(PyObject_CallOneArg(f.get(), arg));
}

}  // namespace

// A C-ordered float64 array of `values`, each cell converted as float()
// converts it: an object array cell by cell (so None or a str raise
// TypeError), any other dtype by numpy's cast.
Ref float64_array(PyObject* values) {
  Ref a = Ref::check(PyArray_FROM_OF(values, NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED));
  PyArrayObject* arr = reinterpret_cast<PyArrayObject*>(a.get());
  require_real_array(a.get());
  // Non-object dtypes are cast in one numpy call. FORCECAST admits casts that may lose precision,
  // such as int64 to float64.
  if (PyArray_TYPE(arr) != NPY_OBJECT)
    return Ref::check(PyArray_FROM_OTF(a.get(), NPY_FLOAT64,
                                       NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED | NPY_ARRAY_FORCECAST));
  // Object arrays are converted cell by cell with number_value into a new array of the same shape;
  // a was made C-contiguous, so the cell order matches.
  Ref out = Ref::check(PyArray_SimpleNew(PyArray_NDIM(arr), PyArray_DIMS(arr), NPY_FLOAT64));
  double* cells = data_of<double>(out.get());
  PyObject** items = data_of<PyObject*>(a.get());
  for (npy_intp k = 0; k < PyArray_SIZE(arr); ++k) cells[k] = number_value(items[k]);
  return out;
}

bool is_sparse(PyObject* value) {
  Ref result = Ref::check(PyObject_CallOneArg(state.issparse, value));
  return check(PyObject_IsTrue(result.get()));
}

const char* const REMOVED_OBJECT_MSG = "The object has been removed from its model";

int library_index(int index) {
  if (index < 0) raise_error(REMOVED_OBJECT_MSG);
  return index;
}

bool is_dunder(PyObject* name) {
  if (!PyUnicode_Check(name)) return false;
  const Py_ssize_t n = PyUnicode_GET_LENGTH(name);
  // Needs at least five characters, so "____" is not a dunder while "__a__" is.
  if (n < 5) return false;
  auto at = [&](Py_ssize_t i) { return PyUnicode_READ_CHAR(name, i); };
  return at(0) == '_' && at(1) == '_' && at(n - 2) == '_' && at(n - 1) == '_';
}

int attribute_row(PyObject* name) {
  // Only an exact str is kept: a subclass's replace() and lower() may answer
  // differently each time, and are called every time.
  const bool keep = PyUnicode_CheckExact(name);
  if (keep) {
    // Dunder names get -1 without being stored.
    if (is_dunder(name)) return -1;
    // A hit returns the stored row, -1 included, so misses are cached as well as matches.
    if (PyObject* known = PyDict_GetItemWithError(known_names(), name))
      return static_cast<int>(PyLong_AsLong(known));
    if (PyErr_Occurred()) throw PyError{};
  }
  const int row = row_of_key(name_key(name).get());
  // Once kMaxKnownNames names are stored, new names are still answered but no longer stored.
  if (keep && PyDict_GET_SIZE(known_names()) < kMaxKnownNames) {
    Ref value = Ref::check(PyLong_FromLong(row));
    check(PyDict_SetItem(known_names(), name, value.get()));
  }
  return row;
}

PyObject* set_no_such_attribute(PyObject* name) {
  // Returns NULL with the error set.
  return PyErr_Format(PyExc_AttributeError, "Attribute `%S` does not exist", name);
}

int kind_of_tag(const char* tag) {
  // A linear search; the matching letter's index is the owner kind code.
  for (int kind = 0; kind < int(std::size(kKindLetters)); ++kind)
    if (std::strcmp(kKindLetters[kind], tag) == 0) return kind;
  raise_error("An unknown attribute owner kind");
}

Ref get_attr_of_one(QVXmodel mdl, int row, PyObject* attrname, PyObject* objtype, int kind,
                    PyObject* object) {
  // The index is read first, so a removed object raises before any attribute check.
  const int index = element_index(object);
  const AttributeRow& a = kAttributeRows[row];
  // Another kind's name: the library's answer for the model comes first
  // (a disposed model is INVALID_ARGUMENT), then the AttributeError.
  if (a.kind != kind) resolve(mdl, attrname, objtype, row);
  // Switches on the table's type. A char becomes a 1-byte bytes, and a null string becomes "", as
  // in get_attr.
  switch (a.type) {
    case QVX_TYPE_CHAR: {
      char c = 0;
      check_status(QVXgetcharattrlist(mdl, a.name, 1, &index, &c));
      return Ref::check(PyBytes_FromStringAndSize(&c, 1));
    }
    case QVX_TYPE_INT: {
      int value = 0;
      check_status(QVXgetintattrlist(mdl, a.name, 1, &index, &value));
      return numpy_scalar(NPY_INT32, &value);
    }
    case QVX_TYPE_DOUBLE: {
      double value = 0;
      check_status(QVXgetdblattrlist(mdl, a.name, 1, &index, &value));
      return numpy_scalar(NPY_FLOAT64, &value);
    }
    case QVX_TYPE_STRING: {
      char* text = nullptr;
      check_status(QVXgetstrattrlist(mdl, a.name, 1, &index, &text));
      return chars2str(text ? text : "");
    }
    default: {
      Ref result = new_array(1, NPY_OBJECT);
      // The matrix path reuses get_matrix_attr with a one-cell object array and returns its only
      // item.
      get_matrix_attr(mdl, a.name, {index}, result.get());
      return Ref::check(PySequence_GetItem(result.get(), 0));
    }
  }
}

Ref get_attr(QVXmodel mdl, PyObject* attrname, PyObject* objtype, PyObject* element) {
  // A NULL or None element means a model-level read.
  if (element == Py_None) element = nullptr;
  const int row = known_row(attrname);
  // Indices are read before resolve, so a removed object raises before the library is asked about
  // the name.
  std::vector<int> ind = element ? indices_of(element) : std::vector<int>();
  Resolved r = resolve(mdl, attrname, objtype, row);
  const char* name = r.cname;
  // Char attributes have no model-level read; asked of the model, they count as missing.
  if (r.type == AttrType::kChar && !element) no_such_attribute(attrname);
  const int n = static_cast<int>(ind.size());
  // A model-level result still comes back as a one-cell array.
  const npy_intp slots = element ? n : 1;
  switch (r.type) {
    case AttrType::kChar: {
      // Sized n + 1, so the buffer is never empty even for an empty object list.
      std::vector<char> chars(static_cast<size_t>(n) + 1, 0);
      check_status(QVXgetcharattrlist(mdl, name, n, ind.data(), chars.data()));
      Ref result = new_array(n, NPY_OBJECT);
      for (int i = 0; i < n; ++i) {
        Ref b = Ref::check(PyBytes_FromStringAndSize(&chars[size_t(i)], 1));
        set_object_item(result.get(), i, b.get());
      }
      return result;
    }
    case AttrType::kInt: {
      Ref result = new_array(slots, NPY_INT32);
      int* out = data_of<int>(result.get());
      // int32 matches C int, and the library writes straight into the new array's data.
      check_status(element ? QVXgetintattrlist(mdl, name, n, ind.data(), out) : QVXgetintattr(mdl, name, out));
      return result;
    }
    case AttrType::kDouble: {
      Ref result = new_array(slots, NPY_FLOAT64);
      double* out = data_of<double>(result.get());
      check_status(element ? QVXgetdblattrlist(mdl, name, n, ind.data(), out)
                           : QVXgetdblattr(mdl, name, out));
      return result;
    }
    case AttrType::kString: {
      Ref result = new_array(slots, NPY_OBJECT);
      if (!element) {
        char* text = nullptr;
        check_status(QVXgetstrattr(mdl, name, &text));
        set_object_item(result.get(), 0, chars2str(text ? text : "").get());
        return result;
      }
      std::vector<char*> texts(static_cast<size_t>(n) + 1, nullptr);
      check_status(QVXgetstrattrlist(mdl, name, n, ind.data(), texts.data()));
      for (int i = 0; i < n; ++i)
        set_object_item(result.get(), i, chars2str(texts[size_t(i)] ? texts[size_t(i)] : "").get());
      return result;
    }
    default: {
      Ref result = new_array(slots, NPY_OBJECT);
      get_matrix_attr(mdl, r.cname, ind, result.get());
      return result;
    }
  }
}

// The value of a string attribute as the library takes it: only a str is
// text (a number is not written as its digits).
Ref attribute_text(const char* name, PyObject* value) {
  if (!PyUnicode_Check(value))
    raise_format(PyExc_TypeError, "Attribute `%s` takes a str, not %.200s", name,
                 Py_TYPE(value)->tp_name);
  return str2chars(value);
}

void set_attr(QVXmodel mdl, PyObject* attrname, PyObject* objtype, PyObject* element,
              PyObject* value_in) {
  if (element == Py_None) element = nullptr;
  const int row = known_row(attrname);
  std::vector<int> ind = element ? indices_of(element) : std::vector<int>();
  Resolved r = resolve(mdl, attrname, objtype, row);
  const char* name = r.cname;

  Ref value = Ref::borrow(value_in);
  // Normalizes value toward a Python list: a numpy array through tolist(), a sparse matrix through
  // toarray().tolist(), and a numpy-scalar for an object list repeated once per object, so 0.5 for
  // three objects becomes [0.5, 0.5, 0.5].
  if (PyArray_Check(value.get())) {
    value = Ref::check(PyObject_CallMethod(value.get(), "tolist", nullptr));
  } else if (is_sparse(value.get())) {
    Ref dense = Ref::check(PyObject_CallMethod(value.get(), "toarray", nullptr));
    value = Ref::check(PyObject_CallMethod(dense.get(), "tolist", nullptr));
  } else if (element) {
    Ref scalar = call_numpy("isscalar", value.get());
    if (check(PyObject_IsTrue(scalar.get()))) {
      const Py_ssize_t count = check(static_cast<int>(PyObject_Length(element)));
      Ref repeated = Ref::check(PyList_New(count));
      for (Py_ssize_t i = 0; i < count; ++i) {
        Py_INCREF(value.get());
        PyList_SET_ITEM(repeated.get(), i, value.get());
      }
      value = repeated;
    }
  }

  // Char attributes cannot be written at model level either.
  if (r.type == AttrType::kChar && !element) no_such_attribute(attrname);
  const int n = static_cast<int>(ind.size());
  // An empty object list writes nothing; the model-level call is never made
  // for it.
  if (element && n == 0) return;
  // Per-object writes use the normalized value; a model-level write wraps it as a one-entry list.
  Ref values = element ? value : one_entry_list(value.get());

  switch (r.type) {
    case AttrType::kChar: {
      // Chars go through numpy.array(list, dtype='c'), one byte per cell, and the flattened size
      // must equal n.
      Ref dtype = call_numpy("dtype", ZDD_NAME("c"));
      Ref f = Ref::check(PyObject_GetAttrString(state.numpy, "array"));
      Ref list = Ref::check(PySequence_List(values.get()));
      Ref kwargs = Ref::check(Py_BuildValue("{s:O}", "dtype", dtype.get()));
      Ref args = Ref::check(PyTuple_Pack(1, list.get()));
      Ref arr = Ref::check(PyObject_Call(f.get(), args.get(), kwargs.get()));
      Ref flat = Ref::check(PyArray_FROM_OF(arr.get(), NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED));
      require_count(PyArray_SIZE(reinterpret_cast<PyArrayObject*>(flat.get())), n);
      check_status(QVXsetcharattrlist(mdl, name, n, ind.data(), data_of<char>(flat.get())));
      return;
    }
    case AttrType::kInt: {
      // Per-object values are listed first so that any iterable works. int_values then applies the
      // 32-bit refusals.
      std::vector<int> v = int_values(element ? Ref::check(PySequence_List(values.get())).get()
                                              : values.get());
      if (!element) {
        require_value(npy_intp(v.size()));
        // require_value runs first, so v[0] exists.
        check_status(QVXsetintattr(mdl, name, v[0]));
      } else {
        require_count(npy_intp(v.size()), n);
        check_status(QVXsetintattrlist(mdl, name, n, ind.data(), v.data()));
      }
      return;
    }
    case AttrType::kDouble: {
      Ref list = element ? Ref::check(PySequence_List(values.get())) : values;
      // numpy's cast would take a complex number's real part.
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i)
        if (is_complex(PyList_GET_ITEM(list.get(), i))) refuse_complex(PyList_GET_ITEM(list.get(), i));
      // Nested lists keep their shape, but the size counts every cell, so [[1, 2], [3, 4]] counts
      // as 4 values.
      Ref arr = array_of(list.get(), NPY_FLOAT64);
      const double* v = data_of<double>(arr.get());
      const npy_intp size = PyArray_SIZE(reinterpret_cast<PyArrayObject*>(arr.get()));
      if (!element) {
        require_value(size);
        check_status(QVXsetdblattr(mdl, name, v[0]));
      } else {
        require_count(size, n);
        check_status(QVXsetdblattrlist(mdl, name, n, ind.data(), v));
      }
      return;
    }
    case AttrType::kString: {
      Ref list = element ? Ref::check(PySequence_List(values.get())) : values;
      Ref arr = array_of(list.get(), NPY_OBJECT);
      if (!element) {
        PyArrayObject* a = reinterpret_cast<PyArrayObject*>(arr.get());
        require_value(PyArray_SIZE(a));
        // Only the first cell is written, and it must be a str.
        Ref text = attribute_text(name, data_of<PyObject*>(arr.get())[0]);
        check_status(QVXsetstrattr(mdl, name, chars_of(text)));
        return;
      }
      require_count(PyArray_SIZE(reinterpret_cast<PyArrayObject*>(arr.get())), n);
      // encoded keeps each bytes object alive until the library call, because pointers only
      // borrows their buffers.
      std::vector<Ref> encoded(static_cast<size_t>(n));
      std::vector<char*> pointers(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        Ref item = Ref::check(PySequence_GetItem(arr.get(), i));
        encoded[size_t(i)] = attribute_text(name, item.get());
        pointers[size_t(i)] = PyBytes_AS_STRING(encoded[size_t(i)].get());
      }
      check_status(QVXsetstrattrlist(mdl, name, n, ind.data(), pointers.data()));
      return;
    }
    default: {
      // Matrices are taken from value itself, and each item is placed in an object array, so
      // set_matrix_attr sees one cell per matrix.
      const Py_ssize_t count = check(static_cast<int>(PyObject_Length(value.get())));
      Ref matrices = new_array(count, NPY_OBJECT);
      for (Py_ssize_t i = 0; i < count; ++i) {
        Ref item = Ref::check(PySequence_GetItem(value.get(), i));
        set_object_item(matrices.get(), i, item.get());
      }
      set_matrix_attr(mdl, r.cname, ind, matrices.get());
      return;
    }
  }
}

}  // namespace zdd
