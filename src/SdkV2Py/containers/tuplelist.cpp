// tuplelist: a list whose rows are all scalars or all sequences of one
// length, with a per-position inverted index (built whole at the first query
// after a change) that answers select() and `in`.
//
// Every way rows enter obeys the element rule, and every change of the rows
// drops the index. The index may also be set by the user, so reading it never
// trusts it: row numbers are checked against the rows at every use.
#include "containers/containers.hpp"

#include <iterator>

#include "containers/key_query.hpp"

#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/module_state.hpp"

namespace zdd {

// Implements a Python list subtype whose rows must all match one reference row in shape, with
// per-position lookup dicts that answer select() and `in`. Rows enter through __init__, append,
// insert, extend, +=, item and slice assignment, and each is passed to check_against before the
// list changes; each path that changes rows then resets tuple_index_ to None. select_rows builds
// the index when it is None, stores it in tuple_index_, and hands it to for_each_match through
// ListIndex, which checks every row number it yields. prepare_tuplelist_type copies the list's
// slot suites and swaps in the entries that change rows; install_tuplelist_members attaches the
// documented methods from kMembers.
const char* const kTuplelistInitDoc =
    "\nSIGNATURE:\n    __init__(li, wildcard)\n\n"
    "PURPOSE:\n    Construct a tuplelist\n\n"
    "ARGUMENTS:\n"
    "    li: The array of data that is initially appended.\n"
    "    wildcard: The string that matches any value. Default value '*'\n\n"
    "EXAMPLE:\n    li = tuplelist([(1, 2), (3, 4)], wildcard='?')\n    li.select('?', 4)\n\n"
    "NOTE:\n    The elements of the input array, which can be scalar or tuple. If it is a tuple,\n"
    "    it must have the same length.\n";

namespace {

tuplelistObject* as_tuplelist(PyObject* o) { return reinterpret_cast<tuplelistObject*>(o); }

// Takes the new reference before Py_XSETREF releases the old one, so setting a field to the object
// it already holds never frees that object midway.
void set_field(PyObject*& field, PyObject* value) {
  Py_INCREF(value);
  Py_XSETREF(field, value);
}

// Resetting to None is the only invalidation; the next select_rows rebuilds the index from the
// current rows.
void drop_index(PyObject* self) { set_field(as_tuplelist(self)->tuple_index_, Py_None); }

// Reads the size without a type check, so self must be a list or a list subtype.
Py_ssize_t row_count(PyObject* self) { return PyList_GET_SIZE(self); }

// Row i as it is now, or a ValueError when the index names a row that does
// not exist (an index set by hand, or rows changed by a comparison's code).
Ref row_at(PyObject* self, Py_ssize_t i) {
  if (i < 0 || i >= row_count(self))
    raise(PyExc_ValueError, "tuple_index_ names a row that the tuplelist does not hold");
  return Ref::borrow(PyList_GET_ITEM(self, i));
}

// --- The element rule

// _check(item, ref): the reference is the first row, or `ref` without rows.
void check_row(PyObject* self, PyObject* item, PyObject* ref) {
  // With rows present, a new row must match row 0; callers on an empty tuplelist pass the item
  // itself as ref, so any first row is checked only against itself.
  Ref reference = row_count(self) > 0 ? Ref::borrow(PyList_GET_ITEM(self, 0)) : Ref::borrow(ref);
  check_against(item, reference.get());
}

// Every row of `rows` (a list) against its first.
void check_rows(PyObject* rows) {
  const Py_ssize_t n = PyList_GET_SIZE(rows);
  // Starts at 1 because row 0 is the reference, so an empty or one-row list always passes.
  for (Py_ssize_t i = 1; i < n; ++i)
    check_against(PyList_GET_ITEM(rows, i), PyList_GET_ITEM(rows, 0));
}

// _extend: rows entering at the end, all checked before any goes in.
void extend_rows(PyObject* self, PyObject* iterable) {
  // The iterable is copied into a list first, so a generator is consumed once and `tl += tl`
  // checks and appends a snapshot of the old rows.
  Ref items = Ref::check(PySequence_List(iterable));
  const Py_ssize_t count = PyList_GET_SIZE(items.get());
  if (count == 0) return;
  // On an empty tuplelist the first incoming row becomes the reference and is checked against
  // itself at i == 0.
  Ref reference = Ref::borrow(row_count(self) > 0 ? PyList_GET_ITEM(self, 0)
                                                  : PyList_GET_ITEM(items.get(), 0));
  for (Py_ssize_t i = 0; i < count; ++i) check_against(PyList_GET_ITEM(items.get(), i), reference.get());
  // Reached only after every row passed, so a rejected extend leaves both the rows and the index
  // as they were.
  drop_index(self);
  const Py_ssize_t n = row_count(self);
  check(PyList_SetSlice(self, n, n, items.get()));
}

// --- The index

// _build: one dict per position, each value mapped to the ascending numbers of
// the rows holding it there. Built aside, so a failure leaves no index.
Ref build_index(PyObject* self) {
  const Py_ssize_t n = row_count(self);
  // Needs at least one row; select_rows returns before calling this when the tuplelist is empty.
  const Py_ssize_t width = width_of(PyList_GET_ITEM(self, 0));
  Ref index = Ref::check(PyList_New(width));
  for (Py_ssize_t j = 0; j < width; ++j) PyList_SET_ITEM(index.get(), j, checked(PyDict_New()));
  // The bound `i < row_count(self)` is read again on each pass because hashing a value may run
  // code that shrinks the list.
  for (Py_ssize_t i = 0; i < n && i < row_count(self); ++i) {
    Ref row = Ref::borrow(PyList_GET_ITEM(self, i));
    // Rows are visited in order and appended, so each list ascends: rows (1, 2) and (3, 2) give
    // position 1 the entry 2 -> [0, 1].
    Ref number = Ref::check(PyLong_FromSsize_t(i));
    // A row that entered around the element rule is indexed as far as it goes.
    // (A list row is measured again at each position: hashing runs user code.)
    for (Py_ssize_t j = 0; j < width && j < width_of(row.get()); ++j) {
      PyObject* positions = PyList_GET_ITEM(index.get(), j);
      Ref value = Ref::borrow(value_at(row.get(), j));
      // NULL without an error means the value is new at this position; NULL with an error, such as
      // from an unhashable value, propagates as PyError.
      PyObject* rows = PyDict_GetItemWithError(positions, value.get());
      if (rows) {
        check(PyList_Append(rows, number.get()));
      } else {
        if (PyErr_Occurred()) throw PyError{};
        Ref first = Ref::check(Py_BuildValue("[O]", number.get()));
        check(PyDict_SetItem(positions, value.get(), first.get()));
      }
    }
  }
  return index;
}

const char* const kBadIndex =
    "tuple_index_ must be None or a list holding, for each position of the rows, a dict from"
    " values to ascending lists of row numbers";

// A list of row numbers from the index, each within the rows, into `rows`.
void rows_of(PyObject* list, Py_ssize_t n, RowNumbers& rows) {
  // `rows` is resized and overwritten, so a caller can reuse one buffer across lookups; only ints
  // in [0, n) are accepted.
  if (!PyList_Check(list)) raise(PyExc_ValueError, kBadIndex);
  rows.resize(static_cast<size_t>(PyList_GET_SIZE(list)));
  for (size_t k = 0; k < rows.size(); ++k) {
    PyObject* item = PyList_GET_ITEM(list, Py_ssize_t(k));
    if (!PyLong_Check(item)) raise(PyExc_ValueError, kBadIndex);
    const Py_ssize_t i = PyLong_AsSsize_t(item);
    // An int too large for Py_ssize_t raises OverflowError here rather than the index error.
    if (i == -1 && PyErr_Occurred()) throw PyError{};
    if (i < 0 || i >= n) raise(PyExc_ValueError, kBadIndex);
    rows[k] = i;
  }
}

// Validates a user-set index against the rows as they are.
void check_index(PyObject* self, PyObject* index) {
  const Py_ssize_t n = row_count(self);
  // An empty tuplelist has width 0, so only an empty list validates as its index.
  const Py_ssize_t width = n > 0 ? width_of(PyList_GET_ITEM(self, 0)) : 0;
  if (PyList_GET_SIZE(index) != width) raise(PyExc_ValueError, kBadIndex);
  RowNumbers rows;
  for (Py_ssize_t j = 0; j < width; ++j) {
    PyObject* positions = PyList_GET_ITEM(index, j);
    if (!PyDict_Check(positions)) raise(PyExc_ValueError, kBadIndex);
    PyObject *value, *list;
    Py_ssize_t pos = 0;
    while (PyDict_Next(positions, &pos, &value, &list)) {
      rows_of(list, n, rows);
      // Requires strictly increasing numbers, the order build_index produces; a duplicate or a
      // descent such as [2, 2] or [3, 1] is rejected.
      for (size_t k = 1; k < rows.size(); ++k)
        if (rows[k] <= rows[k - 1]) raise(PyExc_ValueError, kBadIndex);
    }
  }
}

// The index as tuple_index_ holds it, which the user may also set: every
// use is checked against the rows as they are.
class ListIndex : public RowIndex {
 public:
  // n is the row count when the query starts and bounds row numbers from the index; row() then
  // checks each number against the live count.
  ListIndex(PyObject* self, PyObject* index, Py_ssize_t n) : self_(self), index_(index), n_(n) {}
  void begin_position(Py_ssize_t j) override {
    // Rechecked at every position because user code run by an earlier lookup may have changed the
    // index list.
    if (!PyList_Check(index_) || PyList_GET_SIZE(index_) <= j) raise(PyExc_ValueError, kBadIndex);
    // Held: the lookups run user code, which may change the index.
    dict_ = Ref::borrow(PyList_GET_ITEM(index_, j));
    if (!PyDict_Check(dict_.get())) raise(PyExc_ValueError, kBadIndex);
  }
  bool find(PyObject* value, RowNumbers& rows) override {
    PyObject* found = PyDict_GetItemWithError(dict_.get(), value);
    if (!found) {
      if (PyErr_Occurred()) throw PyError{};
      return false;
    }
    rows_of(found, n_, rows);
    return true;
  }
  Ref row(Py_ssize_t i) override { return row_at(self_, i); }

 private:
  PyObject* self_;
  PyObject* index_;
  Py_ssize_t n_;
  Ref dict_;
};

// --- Queries

Ref all_rows(PyObject* self) {
  // Splices a shallow copy of the rows into a fresh tuplelist without checking them again; the
  // result gets the default wildcard from __init__.
  Ref rows = Ref::check(PyList_GetSlice(self, 0, row_count(self)));
  Ref result = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tuplelistType)));
  check(PyList_SetSlice(result.get(), 0, 0, rows.get()));
  return result;
}

// _select
Ref select_rows(PyObject* self, PyObject* query) {
  // Created first so an empty tuplelist returns an empty tuplelist.
  Ref result = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tuplelistType)));
  const Py_ssize_t n = row_count(self);
  if (n == 0) return result;
  // select() with no arguments returns a copy of every row.
  if (PyTuple_GET_SIZE(query) == 0) return all_rows(self);
  const Py_ssize_t width = width_of(PyList_GET_ITEM(self, 0));
  tuplelistObject* t = as_tuplelist(self);
  // Built only when absent; a user-set index is used as it stands, with ListIndex checking it at
  // each use.
  if (t->tuple_index_ == Py_None) set_field(t->tuple_index_, build_index(self).get());
  // Held: comparisons run user code, which may replace either field.
  Ref index = Ref::borrow(t->tuple_index_);
  Ref wildcard = Ref::borrow(t->wildcard_);
  if (index.get() == Py_None) raise(PyExc_ValueError, kBadIndex);
  ListIndex rows(self, index.get(), n);
  // When for_each_match returns true, the appended rows are discarded and the result is rebuilt
  // from all current rows.
  const bool all = for_each_match(rows, n, width, query, wildcard.get(), [&](Py_ssize_t, PyObject* row) {
    check(PyList_Append(result.get(), row));
  });
  return all ? all_rows(self) : result;
}

// --- Slots

PyObject* tuplelist_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Both fields are set to None before __init__, so traverse, clear and dealloc find valid objects
  // even if __init__ never runs.
  PyObject* self = PyList_Type.tp_new(type, args, kwargs);
  if (!self) return nullptr;
  Py_INCREF(Py_None);
  as_tuplelist(self)->tuple_index_ = Py_None;
  Py_INCREF(Py_None);
  as_tuplelist(self)->wildcard_ = Py_None;
  return self;
}

void require_str_or_none(PyObject* value) {
  if (value != Py_None && !PyUnicode_CheckExact(value))
    raise_format(PyExc_TypeError, "Expected %s, got %.200s", "unicode", Py_TYPE(value)->tp_name);
}

int tuplelist_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&] {
    PyObject* values[2];
    parse_tuple_arguments({"__init__", {"li", "wildcard"}, 0}, args, kwargs, values);
    PyObject* li = values[0] ? values[0] : Py_None;
    // An omitted wildcard becomes '*'; an explicit None passes require_str_or_none and is stored
    // as None.
    PyObject* wildcard = values[1] ? values[1] : ZDD_NAME("*");
    require_str_or_none(wildcard);
    set_field(as_tuplelist(self)->wildcard_, wildcard);
    drop_index(self);
    // Calling __init__ again resets the wildcard, drops the index and empties the list before
    // loading li.
    check(PyList_SetSlice(self, 0, row_count(self), nullptr));
    if (li == Py_None) return 0;
    // PyObject_Length raises TypeError for an iterable with no length, such as a generator.
    const Py_ssize_t length = PyObject_Length(li);
    if (length < 0) throw PyError{};
    if (length == 0) return 0;
    // The reference is fetched as li[0], so the first row is checked against itself and the rest
    // against it.
    Ref reference = Ref::check(PySequence_GetItem(li, 0));
    Ref rows = Ref::check(PySequence_List(li));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(rows.get()); ++i)
      check_against(PyList_GET_ITEM(rows.get(), i), reference.get());
    // All rows are checked before the list is filled, so a bad row leaves the tuplelist empty.
    return check(PyList_SetSlice(self, 0, 0, rows.get()));
  });
}

int tuplelist_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(as_tuplelist(self)->tuple_index_);
  Py_VISIT(as_tuplelist(self)->wildcard_);
  return PyList_Type.tp_traverse(self, visit, arg);
}

// Drops the index and lets the list release its items; the wildcard stays until dealloc.
int tuplelist_clear(PyObject* self) {
  drop_index(self);
  return PyList_Type.tp_clear(self);
}

void tuplelist_dealloc(PyObject* self) {
  // Untracked first so the collector cannot visit the fields while they are being cleared; the
  // list's dealloc then frees the items.
  PyObject_GC_UnTrack(self);
  Py_CLEAR(as_tuplelist(self)->tuple_index_);
  Py_CLEAR(as_tuplelist(self)->wildcard_);
  PyList_Type.tp_dealloc(self);
}

// tl[key] = value and del tl[key].
int tuplelist_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
  return entry_int([&] {
    objobjargproc list_assign = PyList_Type.tp_as_mapping->mp_ass_subscript;
    // Deletion needs no element check; the index is dropped only once the list deletion succeeds.
    if (!value) {
      check(list_assign(self, key, nullptr));
      drop_index(self);
      return 0;
    }
    // For example, with rows (1, 2) and (3, 4), `tl[0:1] = [(5,)]` makes a copy whose first row
    // (5,) does not match (3, 4), so check_rows raises and the tuplelist stays unchanged.
    if (PySlice_Check(key)) {
      // The rows after the assignment must all agree, whichever row ends up
      // first: assign on a copy, check it, then take its rows.
      Ref rows = Ref::check(PyList_GetSlice(self, 0, row_count(self)));
      check(PyObject_SetItem(rows.get(), key, value));
      check_rows(rows.get());
      drop_index(self);
      return check(PyList_SetSlice(self, 0, row_count(self), rows.get()));
    }
    // On an empty tuplelist the item is checked against itself, and the subscript below then
    // raises IndexError.
    check_row(self, value, value);
    Ref current = Ref::check(PyList_Type.tp_as_mapping->mp_subscript(self, key));
    // The comparison runs before the assignment; when the values compare equal, as with `tl[0] =
    // (1, 2)` over (1, 2), the index is kept.
    Ref differs = Ref::check(PyObject_RichCompare(value, current.get(), Py_NE));
    const bool changed = check(PyObject_IsTrue(differs.get()));
    check(list_assign(self, key, value));
    if (changed) drop_index(self);
    return 0;
  });
}

int tuplelist_ass_item(PyObject* self, Py_ssize_t i, PyObject* value) {
  // Wraps the position as an int key so `tl[i] = v` through the sequence slot gets the same checks
  // as the mapping slot.
  PyObject* key = PyLong_FromSsize_t(i);
  if (!key) return -1;
  const int result = tuplelist_ass_subscript(self, key, value);
  Py_DECREF(key);
  return result;
}

int tuplelist_contains(PyObject* self, PyObject* item) {
  return entry_int([&] {
    // Only exact tuples are accepted; the answer comes from select_rows, so `in` may build the
    // index.
    if (!PyTuple_CheckExact(item))
      raise_format(PyExc_TypeError, "Expected %s, got %.200s", "tuple", Py_TYPE(item)->tp_name);
    return PyList_GET_SIZE(select_rows(self, item).get()) > 0 ? 1 : 0;
  });
}

bool is_tuplelist(PyObject* o) { return PyObject_TypeCheck(o, &tuplelistType); }

// tl + other and other + tl, for a list other: a new tuplelist of both rows.
PyObject* tuplelist_add(PyObject* a, PyObject* b) {
  // Works in either operand order when the other operand is a list; any other type returns
  // NotImplemented.
  if (!((is_tuplelist(a) && PyList_Check(b)) || (is_tuplelist(b) && PyList_Check(a))))
    Py_RETURN_NOTIMPLEMENTED;
  return entry([&] {
    Ref rows = Ref::check(PyList_GetSlice(a, 0, PyList_GET_SIZE(a)));
    check(PyList_SetSlice(rows.get(), PyList_GET_SIZE(rows.get()), PyList_GET_SIZE(rows.get()), b));
    // new_tuplelist runs __init__, so the combined rows must obey the element rule or the addition
    // raises.
    return new_tuplelist(rows.get()).release();
  });
}

// tl * n and n * tl: a new tuplelist of the rows repeated.
PyObject* tuplelist_multiply(PyObject* a, PyObject* b) {
  // Whichever operand is the tuplelist supplies the rows; the other must support __index__.
  PyObject* rows = is_tuplelist(a) ? a : b;
  PyObject* count = rows == a ? b : a;
  if (!PyIndex_Check(count)) Py_RETURN_NOTIMPLEMENTED;
  return entry([&] {
    Ref plain = Ref::check(PyList_GetSlice(rows, 0, PyList_GET_SIZE(rows)));
    Ref repeated = Ref::check(PyNumber_Multiply(plain.get(), count));
    // The repeated rows pass through __init__, and the result gets the default wildcard.
    return new_tuplelist(repeated.get()).release();
  });
}

// tl += other: rows entering obey the element rule.
PyObject* tuplelist_inplace_add(PyObject* self, PyObject* other) {
  return entry([&] {
    extend_rows(self, other);
    return Py_NewRef(self);
  });
}

PyObject* tuplelist_inplace_repeat(PyObject* self, Py_ssize_t count) {
  // Repetition only duplicates existing rows, so no element check runs; the index is dropped
  // before the list repeats.
  drop_index(self);
  return PyList_Type.tp_as_sequence->sq_inplace_repeat(self, count);
}

PyObject* tuplelist_inplace_multiply(PyObject* self, PyObject* other) {
  if (!PyIndex_Check(other)) Py_RETURN_NOTIMPLEMENTED;
  // A count beyond Py_ssize_t raises OverflowError.
  const Py_ssize_t count = PyNumber_AsSsize_t(other, PyExc_OverflowError);
  if (count == -1 && PyErr_Occurred()) return nullptr;
  return tuplelist_inplace_repeat(self, count);
}

PySequenceMethods sequence_methods;
PyMappingMethods mapping_methods;
PyNumberMethods number_methods;

// --- Methods

PyObject* list_method(const char* name, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  return call_base_method(&PyList_Type, name, self, args, nargs, kwnames);
}

PyObject* select(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    // Positional arguments become the query, so select('*', 2) queries the tuple ('*', 2).
    if (kw && PyTuple_GET_SIZE(kw) > 0) raise(PyExc_TypeError, "select() takes no keyword arguments");
    return select_rows(self, query_tuple(args, nargs).get()).release();
  });
}

PyObject* clean(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clean", nargs, kw);
    drop_index(self);
    return new_none();
  });
}

PyObject* append(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* item;
    parse_arguments({"append", {"item"}, 1}, args, nargs, kw, &item);
    tuplelist_append(self, item);
    return new_none();
  });
}

PyObject* insert(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"insert", {"index", "obj"}, 2}, args, nargs, kw, values);
    // The position is converted to a C int; PyList_Insert clamps out-of-range positions as
    // list.insert does.
    const int index = to_c_int(values[0]);
    // On an empty tuplelist the object is checked against itself.
    check_row(self, values[1], values[1]);
    check(PyList_Insert(self, index, values[1]));
    drop_index(self);
    return new_none();
  });
}

PyObject* copy(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("copy", nargs, kw);
    // The copy passes through __init__ again and gets the default wildcard, not this tuplelist's.
    Ref rows = Ref::check(PyList_GetSlice(self, 0, row_count(self)));
    return new_tuplelist(rows.get()).release();
  });
}

// The list's own operations, each after dropping the index. `Parameter` names
// the one parameter (none when nullptr), required unless `Optional`.
template <const char* Name, const char* Parameter, bool Optional>
PyObject* dropping_list_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kw) {
  return entry([&]() -> PyObject* {
    // Stays null when the optional parameter is omitted, so pop() calls list.pop with no
    // arguments.
    PyObject* value = nullptr;
    if constexpr (Parameter != nullptr)
      parse_arguments({Name, {Parameter}, Optional ? 0 : 1}, args, nargs, kw, &value);
    else
      parse_no_arguments(Name, nargs, kw);
    // The index is dropped before the list call, so it is gone even when the call fails, such as
    // remove() of an absent value.
    drop_index(self);
    return list_method(Name, self, &value, value ? 1 : 0, nullptr);
  });
}

// These names are arrays with linkage so that they can serve as template arguments of
// dropping_list_method.
constexpr char kPop[] = "pop";
constexpr char kIndex[] = "index";
constexpr char kValue[] = "value";
constexpr char kRemove[] = "remove";
constexpr char kReverse[] = "reverse";
constexpr char kClear[] = "clear";

PyObject* extend_method(PyObject* self, PyObject* iterable) {
  return entry([&] {
    extend_rows(self, iterable);
    return new_none();
  });
}

PyObject* sort_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    drop_index(self);
    // Arguments and keywords, such as key and reverse, pass to list.sort unchanged.
    return list_method("sort", self, args, nargs, kw);
  });
}

// A tuplelist pickles and copies as its rows and its wildcard.
PyObject* reduce_method(PyObject* self, PyObject*) {
  return entry([&] {
    Ref rows = Ref::check(PyList_GetSlice(self, 0, row_count(self)));
    // Unpickling calls tuplelist(rows, wildcard), so the index is never saved and is rebuilt by
    // the next query.
    return Py_BuildValue("(O(OO))", Py_TYPE(self), rows.get(), as_tuplelist(self)->wildcard_);
  });
}

PyObject* get_tuple_index(PyObject* self, void*) { return Py_NewRef(as_tuplelist(self)->tuple_index_); }

int set_tuple_index(PyObject* self, PyObject* value, void*) {
  return entry_int([&] {
    // Deleting the attribute resets it to None, as `del tl.tuple_index_` drops the index.
    if (!value) value = Py_None;
    if (value != Py_None) {
      // Only an exact list is accepted, and it must pass check_index against the current rows.
      if (!PyList_CheckExact(value))
        raise_format(PyExc_TypeError, "Expected %s, got %.200s", "list", Py_TYPE(value)->tp_name);
      check_index(self, value);
    }
    set_field(as_tuplelist(self)->tuple_index_, value);
    return 0;
  });
}

PyObject* get_wildcard(PyObject* self, void*) { return Py_NewRef(as_tuplelist(self)->wildcard_); }

int set_wildcard(PyObject* self, PyObject* value, void*) {
  return entry_int([&] {
    // Deleting the wildcard stores None.
    if (!value) value = Py_None;
    require_str_or_none(value);
    set_field(as_tuplelist(self)->wildcard_, value);
    return 0;
  });
}

PyGetSetDef kGetSet[] = {
    {"tuple_index_", get_tuple_index, set_tuple_index, nullptr, nullptr},
    {"wildcard_", get_wildcard, set_wildcard, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kMethods[] = {
    metaclass_method<&tuplelistType>(),
    {"extend", extend_method, METH_O, nullptr},
    {"sort", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(sort_method)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"__reduce__", reduce_method, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The default for pop's index parameter is -1, the last row.
PyObject* pop_defaults() { return Py_BuildValue("(i)", -1); }

const MemberDef kMembers[] = {
    metaclass_member<&tuplelistType>(),
    {{"select", select,
      "\nSIGNATURE:\n    select(*query=[])\n\nPURPOSE:\n    Match scalar or tuple from tuplelist\n\n"
      "ARGUMENTS:\n    *query=[]: The tuple pattern to match.\n\nEXAMPLE:\n"
      "    li = tuplelist([(1, 2, 3), (2, 2, 3)])\n    li.select('*', 2, 3)\n    li.select(1)\n"
      "    li.select(1, 2)\n\nNOTE:\n    Calling `select` triggers the creation of index, but"
      " modifying the tuplelist clears\n    the index. Avoid frequent index creation.\n"}},
    {{"clean", clean,
      "\nSIGNATURE:\n    clean()\n\nPURPOSE:\n    Clear the index of the tuplelist to release"
      " memory.\n\nARGUMENTS:\n    None.\n\nNOTE:\n    After the index is cleared, the index will"
      " be rebuilt when a query is performed\n    again.\n"}},
    {{"append", append, nullptr}},
    {{"clear", dropping_list_method<kClear, nullptr, false>, nullptr}},
    {{"copy", copy, nullptr}},
    {{"insert", insert, nullptr}},
    {{"pop", dropping_list_method<kPop, kIndex, true>, nullptr}, Decoration::kNone, nullptr,
     pop_defaults},
    {{"remove", dropping_list_method<kRemove, kValue, false>, nullptr}},
    {{"reverse", dropping_list_method<kReverse, nullptr, false>, nullptr}},
};

}  // namespace

// Zero-filled here and completed by prepare_tuplelist_type.
PyTypeObject tuplelistType = {PyVarObject_HEAD_INIT(nullptr, 0)};

Ref new_tuplelist(PyObject* rows) {
  // Calls the type, so the rows pass through __init__ and its element check.
  return Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&tuplelistType), rows));
}

void tuplelist_append(PyObject* tl, PyObject* item) {
  // The index is dropped only after the check and the append both succeed.
  check_row(tl, item, item);
  check(PyList_Append(tl, item));
  drop_index(tl);
}

Ref query_tuple(PyObject* const* args, Py_ssize_t nargs) {
  Ref query = Ref::check(PyTuple_New(nargs));
  // Py_NewRef gives the query tuple its own reference to each argument.
  for (Py_ssize_t k = 0; k < nargs; ++k) PyTuple_SET_ITEM(query.get(), k, Py_NewRef(args[k]));
  return query;
}

void prepare_tuplelist_type() {
  declare_class(tuplelistType, {"derozozad.tuplelist", sizeof(tuplelistObject), &PyList_Type,
                                kMethods, kGetSet, nullptr});
  PyTypeObject& t = tuplelistType;
  // Py_TPFLAGS_LIST_SUBCLASS makes PyList_Check accept instances and their subclasses.
  t.tp_flags |= Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_LIST_SUBCLASS;
  t.tp_new = tuplelist_new;
  t.tp_init = tuplelist_init;
  t.tp_traverse = tuplelist_traverse;
  t.tp_clear = tuplelist_clear;
  t.tp_dealloc = tuplelist_dealloc;
  // The list's suites with the entries that change rows replaced.
  sequence_methods = *PyList_Type.tp_as_sequence;
  sequence_methods.sq_ass_item = tuplelist_ass_item;
  sequence_methods.sq_contains = tuplelist_contains;
  sequence_methods.sq_inplace_concat = tuplelist_inplace_add;
  sequence_methods.sq_inplace_repeat = tuplelist_inplace_repeat;
  t.tp_as_sequence = &sequence_methods;
  mapping_methods = *PyList_Type.tp_as_mapping;
  mapping_methods.mp_ass_subscript = tuplelist_ass_subscript;
  t.tp_as_mapping = &mapping_methods;
  // Starts from an empty suite; nb_add and nb_multiply take precedence over the list's sq_concat
  // and sq_repeat copied above, so + and * yield tuplelists.
  number_methods = PyNumberMethods{};
  number_methods.nb_add = tuplelist_add;
  number_methods.nb_multiply = tuplelist_multiply;
  number_methods.nb_inplace_add = tuplelist_inplace_add;
  number_methods.nb_inplace_multiply = tuplelist_inplace_multiply;
  t.tp_as_number = &number_methods;
}

void install_tuplelist_members() {
  install_members(&tuplelistType, "tuplelist", kMembers, std::size(kMembers));
}

}  // namespace zdd
