// List: the copy-on-write term store, as Python code sees it.
//
// A List is a column of the native term store (term_store.hpp): copies share
// one backing buffer, each List owns the first len_ items of it, and only a
// List that covers the whole buffer appends to it in place. The expressions
// keep their terms in the same columns without making List objects; a List
// object exists only where Python code sees one.
#include <iterator>
#include <vector>

#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/module_state.hpp"
#include "foundation/pickling.hpp"

namespace zdd {

namespace {

ListObject* as_list(PyObject* o) { return reinterpret_cast<ListObject*>(o); }
bool is_list(PyObject* o) { return PyObject_TypeCheck(o, &ListType); }

[[noreturn]] void not_subscriptable() {
  // Same message Python gives for subscripting None, so a List whose none_ is set behaves like one
  // whose list_ is None.
  raise(PyExc_TypeError, "'NoneType' object is not subscriptable");
}

PyObject* list_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = type->tp_alloc(type, 0);
  // A List starts with none_ set (list_ is None) until __init__ or __setstate__ gives it a column.
  if (self) as_list(self)->none_ = 1;
  return self;
}

int list_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&] {
    PyObject* data;
    parse_tuple_arguments({"__init__", {"data"}, 0}, args, kwargs, &data);
    Releases dropped;
    ListObject* l = as_list(self);
    // No data gives an empty column of its own; a list is copied by slicing first, so later
    // changes to the caller's list do not reach this List.
    if (!data) {
      l->column.fresh(dropped);
      l->none_ = 0;
      return 0;
    }
    if (!PyList_Check(data)) raise(PyExc_TypeError, "Expect a list");
    Ref items = Ref::check(PyList_GetSlice(data, 0, PyList_GET_SIZE(data)));
    l->column.adopt(buffer_from_list(items.get()), PyList_GET_SIZE(items.get()), dropped);
    l->none_ = 0;
    return 0;
  });
}

int list_traverse(PyObject* self, visitproc visit, void* arg) {
  // Only the backing buffer object is visited; the items live inside it, so the collector reaches
  // them through it.
  Py_VISIT(as_list(self)->column.buffer_object());
  return 0;
}

int list_clear(PyObject* self) {
  Releases dropped;
  // Clearing releases the column and marks the List as None, as if list_ were None.
  as_list(self)->column.release(dropped);
  as_list(self)->none_ = 1;
  return 0;
}

void list_dealloc(PyObject* self) {
  // Untracked first so the collector cannot visit the List while its column is being released.
  PyObject_GC_UnTrack(self);
  as_list(self)->column.release();
  Py_TYPE(self)->tp_free(self);
}

// add(): issafe() fails on a List whose list_ is None. What the append
// cuts off a buffer of its own is released after the item is in.
void add_item(ListObject* l, PyObject* item) {
  if (l->none_) raise(PyExc_TypeError, "object of type 'NoneType' has no len()");
  Releases dropped;
  l->column.push(item, dropped);
}

// _make_copy(excl): positions are matched by Python equality against the
// entries of `excl` in turn, over the items the List held when it began
// (an entry's __eq__ may change the List); the List then holds those items
// but the matched ones, in a buffer of its own, and only once every
// comparison has succeeded.
void make_copy(ListObject* l, PyObject* excl) {
  // was_none is read before any comparison, because an entry's __eq__ may run Python code that
  // changes the List.
  const bool was_none = l->none_;
  ScopedColumn<PyObject*> items(l->column);
  Ref excluded = Ref::borrow(excl);
  std::vector<Py_ssize_t> drop;
  Py_ssize_t j = 0;
  // Entries are matched in order: with 5 items and excl [1, 3], positions 1 and 3 are dropped,
  // leaving 3 items; with excl [3, 1], only 3 is dropped, since 1 is sought only after 3 matched.
  for (Py_ssize_t i = 0; i < items.len; ++i) {
    if (j >= PyList_GET_SIZE(excl)) break;
    Ref wanted = Ref::borrow(PyList_GET_ITEM(excl, j));
    Ref position = Ref::check(PyLong_FromSsize_t(i));
    // check raises on a failing comparison, leaving the List untouched because the column is
    // replaced only below.
    if (check(PyObject_RichCompareBool(wanted.get(), position.get(), Py_EQ))) {
      drop.push_back(i);
      ++j;
    }
  }
  Releases dropped;
  // A None List, or one with no buffer, becomes an empty List of its own.
  if (was_none || !items.buf) {
    l->column.fresh(dropped);
  } else {
    l->column.adopt(ObjectColumn::without_positions(items, drop), items.len - Py_ssize_t(drop.size()),
                    dropped);
  }
  l->none_ = 0;
}

// The Python-visible methods of a List, used by name on subclasses.
Py_ssize_t size_of(PyObject* o) {
  // Only an exact List reads its length directly; subclasses go through their size method so an
  // override is honoured.
  if (Py_IS_TYPE(o, &ListType)) return as_list(o)->column.len;
  Ref size = Ref::check(PyObject_CallMethodNoArgs(o, ZDD_NAME("size")));
  const Py_ssize_t n = PyLong_AsSsize_t(size.get());
  // -1 with an error set is a failed conversion, not a size.
  if (n == -1 && PyErr_Occurred()) throw PyError{};
  return n;
}

void add_by_name(PyObject* o, PyObject* item) {
  if (Py_IS_TYPE(o, &ListType)) {
    add_item(as_list(o), item);
    return;
  }
  // The result of add is unused; holding it in a Ref releases it.
  Ref result = Ref::check(PyObject_CallMethodOneArg(o, ZDD_NAME("add"), item));
}

Ref copy_by_name(PyObject* o) {
  if (Py_IS_TYPE(o, &ListType)) {
    // The copy shares the backing buffer and takes over the None marker.
    Ref copy = list_sharing(as_list(o)->column);
    as_list(copy.get())->none_ = as_list(o)->none_;
    return copy;
  }
  return Ref::check(PyObject_CallMethodNoArgs(o, ZDD_NAME("copy")));
}

PyObject* list_inplace_add(PyObject* self, PyObject* other) {
  return entry([&]() -> PyObject* {
    if (PyList_Check(other)) {
      // When self is empty, += returns a new List built from the Python list, not self, so the
      // name is rebound to that object.
      if (size_of(self) == 0) return PyObject_CallOneArg(reinterpret_cast<PyObject*>(&ListType), other);
      Ref items = Ref::check(PyList_GetSlice(other, 0, PyList_GET_SIZE(other)));
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i)
        add_by_name(self, PyList_GET_ITEM(items.get(), i));
      // In-place operators must return a new reference to self.
      return Ref::borrow(self).release();
    }
    if (is_list(other)) {
      // An empty self is replaced by a copy of other rather than filled.
      if (size_of(self) == 0) return copy_by_name(other).release();
      const Py_ssize_t n = size_of(other);
      // keep holds other alive while a subclass's add runs Python code.
      Ref keep = Ref::borrow(other);
      for (Py_ssize_t i = 0; i < n; ++i) {
        // other is re-read on each step, because a subclass's add may change it; n was fixed
        // before the loop, so the None and bounds checks guard each read.
        ListObject* o = as_list(other);
        if (o->none_) not_subscriptable();
        if (i >= o->column.backing_size()) raise(PyExc_IndexError, "list index out of range");
        // The item is held before add, which may release the slot it came from.
        Ref item = Ref::borrow(o->column[i]);
        add_by_name(self, item.get());
      }
      return Ref::borrow(self).release();
    }
    raise_format(PyExc_TypeError, "unsupport operation +=: `%s` and `%s`", type_name(self),
                 type_name(other));
  });
}

PyObject* list_add(PyObject* left, PyObject* right) {
  // A left operand that is not a List gives NotImplemented, so Python can try the right operand.
  if (!is_list(left)) Py_RETURN_NOTIMPLEMENTED;
  return entry([&] {
    Ref copy = copy_by_name(left);
    // Adding into a copy leaves left unchanged; the result may still be a new object, as in
    // list_inplace_add.
    return PyNumber_InPlaceAdd(copy.get(), right);
  });
}

PyObject* item_at(PyObject* self, Py_ssize_t i) {
  ListObject* l = as_list(self);
  // Negative indices raise IndexError rather than counting from the end.
  if (i < 0 || i >= l->column.len) raise(PyExc_IndexError, "list index out of range");
  if (l->none_) not_subscriptable();
  return Ref::borrow(l->column[i]).release();
}

PyObject* list_subscript(PyObject* self, PyObject* key) {
  return entry([&] { return item_at(self, to_c_int(key)); });
}

PyObject* list_item(PyObject* self, Py_ssize_t i) {
  return entry([&] { return item_at(self, i); });
}

Py_ssize_t list_length(PyObject* self) { return as_list(self)->column.len; }

PyObject* list_repr(PyObject* self) {
  return entry([&] {
    if (as_list(self)->none_) not_subscriptable();
    // false turns only the first len items into the list shown.
    Ref items = column_to_list(as_list(self)->column, false);
    return PyObject_Repr(items.get());
  });
}

// --- Python methods

PyObject* copy_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("copy", nargs, kw);
    // Same sharing copy as copy_by_name, for exact Lists and subclasses alike.
    Ref copy = list_sharing(as_list(self)->column);
    as_list(copy.get())->none_ = as_list(self)->none_;
    return copy.release();
  });
}

PyObject* add_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kw) {
  return entry([&] {
    PyObject* data;
    parse_arguments({"add", {"data"}, 1}, args, nargs, kw, &data);
    add_item(as_list(self), data);
    return new_none();
  });
}

PyObject* map_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kw) {
  return entry([&] {
    PyObject* cb;
    parse_arguments({"map", {"cb"}, 1}, args, nargs, kw, &cb);
    ListObject* l = as_list(self);
    // cb is called on each item of the column as it stood when map began. The mapped buffer
    // replaces the column only after every call, keeping the original length.
    ScopedColumn<PyObject*> items(l->column);
    ObjectBuffer* mapped =
        mapped_items(items, [cb](PyObject* item) { return PyObject_CallOneArg(cb, item); });
    Releases dropped;
    l->column.adopt(mapped, items.len, dropped);
    l->none_ = 0;
    return new_none();
  });
}

PyObject* remove_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* idx;
    parse_arguments({"remove", {"idx"}, 1}, args, nargs, kw, &idx);
    // A single index is wrapped in a one-item list; a list is used as given.
    Ref excl = PyList_Check(idx) ? Ref::borrow(idx) : Ref::check(PyList_New(1));
    if (excl.get() != idx) {
      Py_INCREF(idx);
      PyList_SET_ITEM(excl.get(), 0, idx);
    }
    make_copy(as_list(self), excl.get());
    return new_none();
  });
}

PyObject* clear_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clear", nargs, kw);
    Releases dropped;
    as_list(self)->column.fresh(dropped);
    as_list(self)->none_ = 0;
    return new_none();
  });
}

PyObject* size_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    parse_no_arguments("size", nargs, kw);
    return PyLong_FromSsize_t(as_list(self)->column.len);
  });
}

// The pickled state is len_ and the whole backing list, items past len_
// included.
PyObject* reduce_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    parse_no_arguments("__reduce__", nargs, kw);
    ListObject* l = as_list(self);
    // A None List pickles None in place of its items, so __setstate__ can restore the marker.
    Ref items = l->none_ ? Ref::borrow(Py_None) : column_to_list(l->column, true);
    Ref fields = Ref::check(Py_BuildValue("(nO)", l->column.len, items.get()));
    return reduce_to_state(self, kListUnpickleDef, fields).release();
  });
}

PyObject* setstate_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* fields;
    parse_arguments({"__setstate__", {"state"}, 1}, args, nargs, kw, &fields);
    require_state(fields, 2);
    // len must fit the list: len 3 with a list of 5 keeps all 5 in the buffer, and the List owns
    // the first 3.
    const int len = to_c_int(PyTuple_GET_ITEM(fields, 0));
    PyObject* items = PyTuple_GET_ITEM(fields, 1);
    if (items != Py_None && !PyList_Check(items))
      raise_format(PyExc_TypeError, "Expected %s, got %.200s", "list", Py_TYPE(items)->tp_name);
    const Py_ssize_t available = items == Py_None ? 0 : PyList_GET_SIZE(items);
    if (len < 0 || len > available)
      raise(PyExc_ValueError, "A List's len_ must lie between 0 and the length of its list_");
    ListObject* l = as_list(self);
    Releases dropped;
    // A None list in the state restores a None List and ignores len beyond the check above.
    if (items == Py_None) {
      l->column.release(dropped);
      l->none_ = 1;
    } else {
      l->column.adopt(buffer_from_list(items), len, dropped);
      l->none_ = 0;
    }
    return new_none();
  });
}

// Installed by install_list_members, which runs after prepare_list_type has filled in ListType.
const MemberDef kMembers[] = {
    {{"copy", copy_method, nullptr}},     {{"add", add_method, nullptr}},
    {{"map", map_method, nullptr}},       {{"remove", remove_method, nullptr}},
    {{"clear", clear_method, nullptr}},   {{"size", size_method, nullptr}},
    {{"__reduce__", reduce_method, nullptr}}, {{"__setstate__", setstate_method, nullptr}},
};

// These slot tables are empty until prepare_list_type fills them.
PyNumberMethods kNumber = {};
PySequenceMethods kSequence = {};
PyMappingMethods kMapping = {};

}  // namespace

Ref list_sharing(const ObjectColumn& column) {
  Ref result = Ref::check(ListType.tp_alloc(&ListType, 0));
  // A freshly allocated List holds no column, so sharing drops nothing.
  Releases none;  // the new List holds nothing yet
  as_list(result.get())->column.share(column, none);
  return result;
}

Ref list_of_items(PyObject* items, Py_ssize_t len) {
  Ref result = Ref::check(ListType.tp_alloc(&ListType, 0));
  Releases none;
  // The List owns the first len items of a buffer built from items.
  as_list(result.get())->column.adopt(buffer_from_list(items), len, none);
  return result;
}

ListObject* pickled_list(PyObject* item) {
  require_type(item, &ListType, "state", false, false);
  // A pickled term store must carry a real list; a None List is refused.
  if (as_list(item)->none_) raise(PyExc_TypeError, "A pickled term store has no list");
  return as_list(item);
}

const FunctionDef kListUnpickleDef{"_unpickle_List", unpickle_instance, nullptr};

PyTypeObject ListType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_list_type() {
  // The buffer types are readied first, since a List's column keeps its items in those buffer
  // objects.
  ready_buffer_types();
  declare_class(ListType, {"derozozad.List", sizeof(ListObject)});
  // The GC flag pairs with tp_traverse and tp_clear, so cycles through a List's items can be
  // collected.
  ListType.tp_flags |= Py_TPFLAGS_HAVE_GC;
  ListType.tp_new = list_new;
  ListType.tp_init = list_init;
  ListType.tp_dealloc = list_dealloc;
  ListType.tp_traverse = list_traverse;
  ListType.tp_clear = list_clear;
  ListType.tp_repr = list_repr;
  ListType.tp_str = list_repr;
  kNumber.nb_add = list_add;
  kNumber.nb_inplace_add = list_inplace_add;
  ListType.tp_as_number = &kNumber;
  kSequence.sq_length = list_length;
  kSequence.sq_item = list_item;
  ListType.tp_as_sequence = &kSequence;
  kMapping.mp_length = list_length;
  kMapping.mp_subscript = list_subscript;
  ListType.tp_as_mapping = &kMapping;
}

void install_list_members() { install_members(&ListType, "List", kMembers, std::size(kMembers)); }

}  // namespace zdd
