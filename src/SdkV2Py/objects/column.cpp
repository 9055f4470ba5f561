// Column: the coefficients a new variable is to have in existing
// constraints, as two parallel lists, floats in coeffs_ and Constr handles
// in constrs_, in insertion order (neither sorted nor merged).
//
// Model.addVar reads the two lists directly; every way into them (the
// initialiser, addTerms, remove, unpickling) keeps them parallel and typed.
// A column whose initialiser never ran, or that the collector cleared, holds
// None in both and fails as None does in every method but clear and copy.
#include <iterator>

#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "foundation/pickling.hpp"
#include "objects/objects.hpp"

namespace zdd {

namespace {

// Every method of an exact Column goes straight to the fields; a subclass is routed through its
// own addTerms and size, which it may redefine.
ColumnObject* col(PyObject* o) { return as_column(o); }
bool is_exact(PyObject* o) { return Py_IS_TYPE(o, &ColumnType); }
// Subclasses of Constr count as constraints too.
bool is_constr(PyObject* o) { return PyObject_TypeCheck(o, &ConstrType); }

// Taking the new reference before Py_XSETREF drops the old one keeps the case value == field
// alive. It also means the old value is released only once the field already holds the new one.
void set_field(PyObject*& field, PyObject* value) {
  Py_INCREF(value);
  Py_XSETREF(field, value);
}

// The arguments are borrowed: each field takes its own reference, so the caller keeps ownership of
// what it passed.
void set_fields(PyObject* self, PyObject* coeffs, PyObject* constrs) {
  set_field(col(self)->coeffs_, coeffs);
  set_field(col(self)->constrs_, constrs);
}

void empty_fields(PyObject* self) {
  // Both lists are made before either field changes, so a failed allocation throws and leaves the
  // column as it was.
  Ref coeffs = Ref::check(PyList_New(0)), constrs = Ref::check(PyList_New(0));
  set_fields(self, coeffs.get(), constrs.get());
}

// Appends one term; the coefficient is a float.
void append(PyObject* self, PyObject* coeff, PyObject* constr) {
  PyObject* coeffs = col(self)->coeffs_;
  PyObject* constrs = col(self)->constrs_;
  if (PyList_Check(coeffs) && PyList_Check(constrs)) {
    check(PyList_Append(coeffs, coeff));
    check(PyList_Append(constrs, constr));
    return;
  }
  // Uninitialised: the interpreter's error for None.
  Ref r = Ref::check(PyObject_CallMethodOneArg(coeffs, ZDD_NAME("append"), coeff));
}

// Every stored coefficient becomes a Python float, whatever numeric type came in: an int 2 is
// stored as 2.0.
Ref to_float(PyObject* value) { return Ref::check(PyFloat_FromDouble(float_value(value))); }

bool is_term_sequence(PyObject* coeffs) {
  // Only lists, tuples and numpy arrays are read as several terms. Any other object, a range or
  // generator included, is taken as one coefficient and paired with a single Constr.
  return PyList_Check(coeffs) || PyTuple_Check(coeffs) || PyArray_Check(coeffs);
}

// A failure at term i keeps the terms before it; the coefficient is
// converted before the constraint is looked at.
void add_terms(PyObject* self, PyObject* coeffs, PyObject* constrs) {
  // The count comes from coeffs alone and constrs is indexed by position, so extra constraints are
  // ignored. For example, coeffs [1, 2] with constrs [c0, c1, c2] adds two terms.
  if (is_term_sequence(coeffs)) {
    const Py_ssize_t n = PyObject_Length(coeffs);
    if (n < 0) throw PyError{};
    for (Py_ssize_t i = 0; i < n; ++i) {
      Ref item = Ref::check(PySequence_GetItem(coeffs, i));
      Ref coeff = to_float(item.get());
      // The position is passed as a Python int, so constrs may be any object with __getitem__,
      // such as a tuple, an ndarray or a dict keyed 0..n-1.
      Ref key = Ref::check(PyLong_FromSsize_t(i));
      // A shorter list or tuple of constraints fails here with IndexError.
      Ref constr = Ref::check(PyObject_GetItem(constrs, key.get()));
      if (!is_constr(constr.get())) raise_error("Expect a list of constr");
      append(self, coeff.get(), constr.get());
    }
    return;
  }
  // In the single-term case the constraint is checked before the coefficient is converted, the
  // reverse of the sequence case.
  if (!is_constr(constrs)) raise_error("Expect a constr");
  append(self, to_float(coeffs).get(), constrs);
}

// Used by __init__, so a subclass's addTerms override decides how the initial terms are stored;
// its return value is discarded.
void call_add_terms(PyObject* self, PyObject* coeffs, PyObject* constrs) {
  if (is_exact(self)) {
    add_terms(self, coeffs, constrs);
    return;
  }
  Ref r =
      Ref::check(PyObject_CallMethodObjArgs(self, ZDD_NAME("addTerms"), coeffs, constrs, nullptr));
}

Py_ssize_t length(PyObject* field) {
  // PyObject_Length returns -1 with an error set on failure, so a field holding None raises
  // TypeError here.
  const Py_ssize_t n = PyObject_Length(field);
  if (n < 0) throw PyError{};
  return n;
}

// size(), through the method a subclass may redefine.
Py_ssize_t term_count(PyObject* self) {
  if (is_exact(self)) return length(col(self)->coeffs_);
  Ref size = Ref::check(PyObject_CallMethodNoArgs(self, ZDD_NAME("size")));
  // Rejects a size() that returns something other than an int that fits in Py_ssize_t. The
  // PyErr_Occurred test tells a failed conversion apart from a real -1.
  const Py_ssize_t n = PyLong_AsSsize_t(size.get());
  if (n == -1 && PyErr_Occurred()) throw PyError{};
  return n;
}

// Item `index` of a field, a negative index counting from the end, within
// -size() <= index < size(). The index's __int__ may replace the fields
// (__init__, __setstate__): they are read after it.
Ref term_item(PyObject* self, PyObject* ColumnObject::*field, PyObject* index) {
  // With three terms, index -1 maps to position 2, while -4 (position -1) and 3 both raise
  // IndexError. The bound is the length of coeffs_, which is taken to equal that of constrs_.
  int i = to_c_int(index);
  const Py_ssize_t n = length(col(self)->coeffs_);
  const Py_ssize_t position = i < 0 ? i + n : i;
  if (position < 0 || position >= n) raise(PyExc_IndexError, "list index out of range");
  // An owned reference keeps the chosen list alive for the read, even if the field is replaced
  // meanwhile.
  Ref items = Ref::borrow(col(self)->*field);
  return Ref::check(PySequence_GetItem(items.get(), position));
}

// --- Slots

PyObject* column_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = type->tp_alloc(type, 0);
  if (self) {
    // tp_alloc leaves the fields NULL; None is stored so that before __init__ each method meets an
    // object rather than a null pointer.
    set_field(col(self)->coeffs_, Py_None);
    set_field(col(self)->constrs_, Py_None);
  }
  return self;
}

int column_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&] {
    PyObject* values[2];
    parse_tuple_arguments({"__init__", {"coeffs", "constrs"}, 0}, args, kwargs, values);
    PyObject* coeffs = values[0] ? values[0] : Py_None;
    PyObject* constrs = values[1] ? values[1] : Py_None;
    // The fields are reset before the arguments are checked. Calling __init__ again starts from an
    // empty column, and Column(None, c0) raises with the column already emptied.
    empty_fields(self);
    if (coeffs == Py_None && constrs == Py_None) return 0;
    if (coeffs == Py_None) raise_error("Argument `coeffs` cannot be None");
    if (constrs == Py_None) raise_error("Argument `constrs` cannot be None");
    call_add_terms(self, coeffs, constrs);
    return 0;
  });
}

// Both lists can hold Constr handles and other objects, so the collector must see through them to
// find cycles.
int column_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(col(self)->coeffs_);
  Py_VISIT(col(self)->constrs_);
  return 0;
}

int column_clear(PyObject* self) {
  // None rather than NULL, so a cleared column still fails in its methods the way an uninitialised
  // one does.
  set_fields(self, Py_None, Py_None);
  return 0;
}

void column_dealloc(PyObject* self) {
  // Untracking first keeps the collector from traversing the object while its fields are being
  // released.
  PyObject_GC_UnTrack(self);
  Py_CLEAR(col(self)->coeffs_);
  Py_CLEAR(col(self)->constrs_);
  Py_TYPE(self)->tp_free(self);
}

// --- Methods

PyObject* add_terms_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"addTerms", {"coeffs", "constrs"}, 2}, args, nargs, kw, values);
    add_terms(self, values[0], values[1]);
    return new_none();
  });
}

// A plain Column made through the initialiser: new lists, floats converted
// again, the same Constr handles.
PyObject* copy_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("copy", nargs, kw);
    // Always builds a plain Column, even from a subclass, and passes the fields as they stand. A
    // column holding None and None therefore copies to an empty Column, and the new column gets
    // lists of its own.
    return PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&ColumnType),
                                        col(self)->coeffs_, col(self)->constrs_, nullptr);
  });
}

PyObject* get_coeff_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kw) {
  return entry([&] {
    PyObject* index;
    parse_arguments({"getCoeff", {"index"}, 1}, args, nargs, kw, &index);
    // release hands the new reference to entry, which returns it to the interpreter.
    return term_item(self, &ColumnObject::coeffs_, index).release();
  });
}

PyObject* get_constr_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kw) {
  return entry([&] {
    PyObject* index;
    parse_arguments({"getConstr", {"index"}, 1}, args, nargs, kw, &index);
    return term_item(self, &ColumnObject::constrs_, index).release();
  });
}

PyObject* size_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("size", nargs, kw);
    // Counts coeffs_ only; the two lists are kept the same length.
    return PyLong_FromSsize_t(length(col(self)->coeffs_));
  });
}

PyObject* clear_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clear", nargs, kw);
    // Fresh lists replace the old ones instead of emptying them in place. Any other holder of the
    // old lists, such as a caller of new_column, keeps its terms.
    empty_fields(self);
    return new_none();
  });
}

// Every term of the row goes, whatever its coefficient; a handle of another
// model with the same index names another row.
void remove_constr(PyObject* self, PyObject* constr) {
  // The count comes from term_count, so a subclass's size() bounds the scan. Each stored
  // constraint is compared in order.
  const Py_ssize_t n = term_count(self);
  Ref coeffs = Ref::check(PyList_New(0)), constrs = Ref::check(PyList_New(0));
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref stored = Ref::check(PySequence_GetItem(col(self)->constrs_, i));
    if (same_entity(&ConstrType, "constr", stored.get(), constr)) continue;
    Ref coeff = Ref::check(PySequence_GetItem(col(self)->coeffs_, i));
    check(PyList_Append(coeffs.get(), coeff.get()));
    check(PyList_Append(constrs.get(), stored.get()));
  }
  // The survivors are installed only after the whole scan, so a failure midway leaves the column
  // unchanged.
  set_fields(self, coeffs.get(), constrs.get());
}

PyObject* remove_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* item;
    parse_arguments({"remove", {"item"}, 1}, args, nargs, kw, &item);
    // bool is a subclass of int, so remove(True) deletes the term at position 1.
    if (PyLong_Check(item)) {
      // The interpreter's list deletion: an IndexError out of range, before
      // either list changes (both have the same length).
      check(PyObject_DelItem(col(self)->coeffs_, item));
      check(PyObject_DelItem(col(self)->constrs_, item));
    } else if (is_constr(item)) {
      remove_constr(self, item);
    } else {
      raise(PyExc_TypeError, "Argument `item` should be an integer or constr");
    }
    return new_none();
  });
}

PyObject* reduce_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    parse_no_arguments("__reduce__", nargs, kw);
    // The fields go into the state as they are, so an uninitialised column pickles as (None,
    // None).
    Ref fields = Ref::check(PyTuple_Pack(2, col(self)->coeffs_, col(self)->constrs_));
    return reduce_to_state(self, kColumnUnpickleDef, fields).release();
  });
}

// The state of a pickled column: two lists of equal length, floats and
// Constr handles (or None and None), since the model reads them unchecked.
void require_column_state(PyObject* coeffs, PyObject* constrs) {
  // A (None, None) state restores an uninitialised column.
  if (coeffs == Py_None && constrs == Py_None) return;
  if (!PyList_Check(coeffs) || !PyList_Check(constrs))
    raise(PyExc_TypeError, "A pickled Column holds two lists");
  if (PyList_GET_SIZE(coeffs) != PyList_GET_SIZE(constrs))
    raise(PyExc_ValueError, "The pickled coefficients and constraints differ in number");
  // Every term is checked before anything is stored: [1.0, 2] raises TypeError at the int, and
  // lists of lengths 2 and 3 raise ValueError.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(coeffs); ++i) {
    if (!PyFloat_Check(PyList_GET_ITEM(coeffs, i)))
      raise(PyExc_TypeError, "A pickled Column holds a coefficient that is no float");
    if (!is_constr(PyList_GET_ITEM(constrs, i))) raise_error("Expect a list of constr");
  }
}

PyObject* setstate_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* fields;
    parse_arguments({"__setstate__", {"state"}, 1}, args, nargs, kw, &fields);
    require_state(fields, 2);
    require_column_state(PyTuple_GET_ITEM(fields, 0), PyTuple_GET_ITEM(fields, 1));
    // The unpickled lists themselves become the fields; they are not copied.
    set_fields(self, PyTuple_GET_ITEM(fields, 0), PyTuple_GET_ITEM(fields, 1));
    return new_none();
  });
}

PyMethodDef kMethods[] = {
    metaclass_method<&ColumnType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {
    metaclass_member<&ColumnType>(),
    {{"addTerms", add_terms_method,
      "\nSIGNATURE:\n    addTerms(coeffs, constrs)\n\nPURPOSE:\n    Add one term, or a list of"
      " terms, to the column.\n\nARGUMENTS:\n    coeffs: a number, or a list, tuple or numpy"
      " array of numbers.\n    constrs: a Constr, or a sequence of Constr at least as long as"
      " coeffs.\n\nEXAMPLE:\n    col.addTerms(2.0, c0)\n    col.addTerms([1.0, 2.0], [c0, c1])\n"
      "\nNOTE:\n    A failure keeps the terms added before it.\n"}},
    {{"copy", copy_method,
      "\nSIGNATURE:\n    copy()\n\nPURPOSE:\n    Get a new Column with the same terms and lists"
      " of its own.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    other = col.copy()\n"}},
    {{"getCoeff", get_coeff_method,
      "\nSIGNATURE:\n    getCoeff(index)\n\nPURPOSE:\n    Get the coefficient of a term.\n\n"
      "ARGUMENTS:\n    index: the term's position, from 0; a negative one counts from the"
      " end.\n\nEXAMPLE:\n    c = col.getCoeff(0)\n"}},
    {{"getConstr", get_constr_method,
      "\nSIGNATURE:\n    getConstr(index)\n\nPURPOSE:\n    Get the constraint of a term.\n\n"
      "ARGUMENTS:\n    index: the term's position, from 0; a negative one counts from the"
      " end.\n\nEXAMPLE:\n    c0 = col.getConstr(0)\n"}},
    {{"size", size_method,
      "\nSIGNATURE:\n    size()\n\nPURPOSE:\n    Get the number of terms.\n\nARGUMENTS:\n"
      "    None.\n\nEXAMPLE:\n    n = col.size()\n"}},
    {{"clear", clear_method,
      "\nSIGNATURE:\n    clear()\n\nPURPOSE:\n    Remove every term.\n\nARGUMENTS:\n    None.\n\n"
      "EXAMPLE:\n    col.clear()\n"}},
    {{"remove", remove_method,
      "\nSIGNATURE:\n    remove(item)\n\nPURPOSE:\n    Remove the term at a position, or every"
      " term of a constraint.\n\nARGUMENTS:\n    item: a position (int) or a Constr.\n\n"
      "EXAMPLE:\n    col.remove(0)\n    col.remove(c0)\n"}},
    {{"__reduce__", reduce_method, nullptr}},
    {{"__setstate__", setstate_method, nullptr}},
};

}  // namespace

const char* const kColumnInitDoc =
    "\nSIGNATURE:\n    __init__(coeffs=None, constrs=None)\n\nPURPOSE:\n    Create a column: the"
    " coefficients of a new variable in existing constraints.\n\nARGUMENTS:\n    coeffs: a"
    " number, or a list, tuple or numpy array of numbers.\n    constrs: a Constr, or a sequence"
    " of Constr at least as long as coeffs.\n\nEXAMPLE:\n    Column()\n    Column(1.0, c0)\n"
    "    Column([1.0, 2.0], [c0, c1])\n\nNOTE:\n    Give both arguments or neither.\n";

const FunctionDef kColumnUnpickleDef{"_unpickle_Column", unpickle_instance, nullptr};

// Only the header is set here; prepare_column_type fills in the slots.
PyTypeObject ColumnType = {PyVarObject_HEAD_INIT(nullptr, 0)};

Ref new_column(PyObject* coeffs, PyObject* constrs) {
  // The call runs __init__ with no arguments, which sets empty lists that are then replaced.
  Ref column = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&ColumnType)));
  // The objects are stored as given, without the checks of addTerms or __setstate__. The caller
  // must pass parallel lists of floats and Constr handles, or None and None.
  set_fields(column.get(), coeffs, constrs);
  return column;
}

void prepare_column_type() {
  declare_class(ColumnType, {"derozozad.Column", sizeof(ColumnObject), nullptr, kMethods});
  // The GC flag makes the interpreter use column_traverse and column_clear, and it pairs with the
  // untrack call in column_dealloc.
  ColumnType.tp_flags |= Py_TPFLAGS_HAVE_GC;
  ColumnType.tp_new = column_new;
  ColumnType.tp_init = column_init;
  ColumnType.tp_traverse = column_traverse;
  ColumnType.tp_clear = column_clear;
  ColumnType.tp_dealloc = column_dealloc;
}

void install_column_members() {
  install_members(&ColumnType, "Column", kMembers, std::size(kMembers));
}

}  // namespace zdd
