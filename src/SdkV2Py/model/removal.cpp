// Removing objects: remove(items) deletes variables, constraints, SOS and
// indicator constraints from the library model and keeps every handle in
// step with the library's compact renumbering. The handle objects change in
// place: a removed one reads -1 - its old index, a survivor its new
// position, so every holder (MVar and MConstr arrays, tupledicts, lists
// obtained earlier) sees the new numbers.
//
// Cost: collecting walks `items` once; each kind's ids are sorted and made
// distinct once (k log k); one library call per kind; marking and
// renumbering are one merge pass over the kind's list (n). Never n * k.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"
#include "objects/array_wrapper.hpp"
#include "objects/handle.hpp"
#include "operators/operand.hpp"

namespace zdd {

namespace {

// The ids to delete, one list per kind, each collected in any order.
struct RemovalIds {
  std::vector<int> vars, constrs, sos, gen_constrs;
};

// A handle of this model to delete, unless it was removed already.
void collect_handle(QVXmodel mdl, PyObject* handle, PyTypeObject* type, std::vector<int>& ids) {
  require_own_handle(mdl, handle, "items");
  const int index = is_exact_handle(handle) ? as_handle(handle)->index_
                                            : to_c_int(handle_index(handle, type).get());
  if (index >= 0) ids.push_back(index);
}

// The elements of an MVar's or MConstr's tolist(), one level deep: each must
// be a handle of `type`, so a two-dimensional array (elements that are
// lists) is refused.
void collect_array(QVXmodel mdl, PyObject* array, PyTypeObject* type, std::vector<int>& ids) {
  Ref elements = Ref::check(PyObject_CallMethodNoArgs(array, ZDD_NAME("tolist")));
  Ref iterator = Ref::check(PyObject_GetIter(elements.get()));
  while (Ref element = Ref::steal(PyIter_Next(iterator.get()))) {
    require_type(element.get(), type, "items", false, false);
    collect_handle(mdl, element.get(), type, ids);
  }
  if (PyErr_Occurred()) throw PyError{};
}

void collect(QVXmodel mdl, PyObject* item, RemovalIds& ids);

void collect_each(QVXmodel mdl, PyObject* iterable, RemovalIds& ids) {
  Ref iterator = Ref::check(PyObject_GetIter(iterable));
  while (Ref element = Ref::steal(PyIter_Next(iterator.get()))) collect(mdl, element.get(), ids);
  if (PyErr_Occurred()) throw PyError{};
}

// The values of a dict: a snapshot for a plain dict (walking them may run
// code that changes it), the items() method of a subclass.
void collect_values(QVXmodel mdl, PyObject* dict, RemovalIds& ids) {
  if (PyDict_CheckExact(dict)) {
    Ref values = Ref::check(PyDict_Values(dict));
    collect_each(mdl, values.get(), ids);
    return;
  }
  Ref items = Ref::check(PyObject_CallMethodNoArgs(dict, ZDD_NAME("items")));
  Ref iterator = Ref::check(PyObject_GetIter(items.get()));
  while (Ref pair = Ref::steal(PyIter_Next(iterator.get()))) {
    Ref value = Ref::check(PySequence_GetItem(pair.get(), 1));
    collect(mdl, value.get(), ids);
  }
  if (PyErr_Occurred()) throw PyError{};
}

// getids: walks `item` (a handle, a matrix handle, or dicts and iterables of
// them to any depth) and collects the ids of the live objects by kind.
void collect(QVXmodel mdl, PyObject* item, RemovalIds& ids) {
  if (PyObject_TypeCheck(item, &VarType)) return collect_handle(mdl, item, &VarType, ids.vars);
  if (PyObject_TypeCheck(item, &ConstrType))
    return collect_handle(mdl, item, &ConstrType, ids.constrs);
  if (PyObject_TypeCheck(item, &PsdVarType))
    raise(PyExc_TypeError, "remove psd variable temporary not support");
  if (PyObject_TypeCheck(item, &PsdConstrType))
    raise(PyExc_TypeError, "remove psd constraint temporary not support");
  if (PyObject_TypeCheck(item, &MVarType)) return collect_array(mdl, item, &VarType, ids.vars);
  if (PyObject_TypeCheck(item, &MConstrType))
    return collect_array(mdl, item, &ConstrType, ids.constrs);
  if (PyObject_TypeCheck(item, &SOSType)) return collect_handle(mdl, item, &SOSType, ids.sos);
  if (PyObject_TypeCheck(item, &GenConstrType))
    return collect_handle(mdl, item, &GenConstrType, ids.gen_constrs);
  if (Py_EnterRecursiveCall(" while collecting the objects to remove")) throw PyError{};
  try {
    if (PyDict_Check(item)) {
      collect_values(mdl, item, ids);
    } else if (PyList_Check(item) || PyTuple_Check(item) || !is_scalar(item)) {
      collect_each(mdl, item, ids);
    } else {
      raise_format(PyExc_TypeError, "unsupported type: `%s`", type_name(item));
    }
  } catch (...) {
    if (!caught_forced_unwind()) Py_LeaveRecursiveCall();
    throw;
  }
  Py_LeaveRecursiveCall();
}

void sort_distinct(std::vector<int>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// One kind of object: its library call, its list or lists (a row has both a
// Constr and a PsdConstr), their handle classes and the library's count.
struct Kind {
  int (*remove)(QVXmodel, int, const int*);
  PyObject* ModelObject::*lists[2];
  PyTypeObject* types[2];
  const char* count;
};

const Kind kVars{QVXdelvars, {&ModelObject::varlist_, nullptr}, {&VarType, nullptr}, "NumVars"};
const Kind kConstrs{QVXdelconstrs,
                    {&ModelObject::constrlist_, &ModelObject::psdconstrlist_},
                    {&ConstrType, &PsdConstrType},
                    "NumConstrs"};
const Kind kSos{QVXdelsos, {&ModelObject::soslist_, nullptr}, {&SOSType, nullptr}, "NumSOS"};
const Kind kGenConstrs{QVXdelgenconstrs,
                       {&ModelObject::genconstrlist_, nullptr},
                       {&GenConstrType, nullptr},
                       "NumGenConstrs"};
// The kinds an adder's undo deletes, dependents first: an indicator or a
// set may name a new variable.
const Kind* const kUndoOrder[] = {&kGenConstrs, &kSos, &kConstrs, &kVars};

// Marking and renumbering write the handles' fields, so the lists must hold
// handles of their class; checked before the library deletes anything.
void require_handle_list(PyObject* list, PyTypeObject* type) {
  bool sound = PyList_Check(list);
  for (Py_ssize_t i = 0; sound && i < PyList_GET_SIZE(list); ++i)
    sound = PyObject_TypeCheck(PyList_GET_ITEM(list, i), type);
  if (!sound)
    raise_format(PyExc_TypeError, "The model's list of %s objects holds another kind of object",
                 _PyType_Name(type));
}

// _remove and the renumbering, in one pass over the kind's list (ascending
// indices) merged with the sorted ids: a handle whose index is among them
// reads -1 - its old index, a handle removed before is dropped too, and the
// others take 0, 1, ... in their order. The survivors go to a new list, so a
// list obtained before keeps every handle it had.
Ref remove_and_renumber(PyObject* list, const std::vector<int>& ids) {
  std::vector<PyObject*> survivors;
  survivors.reserve(size_t(PyList_GET_SIZE(list)));
  size_t j = 0;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject* handle = PyList_GET_ITEM(list, i);
    int& index = as_handle(handle)->index_;
    if (index < 0) continue;
    while (j < ids.size() && ids[j] < index) ++j;
    if (j < ids.size() && ids[j] == index) {
      index = -1 - index;
      continue;
    }
    index = static_cast<int>(survivors.size());
    Py_INCREF(handle);  // held while the new list is made: a collection may run
    survivors.push_back(handle);
  }
  PyObject* fresh = PyList_New(Py_ssize_t(survivors.size()));
  if (!fresh) {
    for (PyObject* handle : survivors) Py_DECREF(handle);
    throw PyError{};
  }
  for (size_t k = 0; k < survivors.size(); ++k) PyList_SET_ITEM(fresh, Py_ssize_t(k), survivors[k]);
  return Ref::steal(fresh);
}

void remove_kind(PyObject* self, QVXmodel mdl, const Kind& kind, const std::vector<int>& ids) {
  if (ids.empty()) return;
  psd_constr_list(self);  // both row lists renumbered together
  ModelObject* m = as_model(self);
  for (int k = 0; k < 2 && kind.lists[k]; ++k)
    require_handle_list(m->*kind.lists[k], kind.types[k]);
  check_status(kind.remove(mdl, static_cast<int>(ids.size()), ids.data()));
  for (int k = 0; k < 2 && kind.lists[k]; ++k) {
    Ref fresh = remove_and_renumber(m->*kind.lists[k], ids);
    Py_SETREF(m->*kind.lists[k], fresh.release());
  }
}

// --- Undoing an adder

// The live handles of this model among what an adder made: the object
// itself, or the cells of an MVar or MConstr. Their index fields are read as
// they are, with no Python code, as the renumbering writes them.
void collect_made(QVXmodel mdl, PyObject* made, RemovalIds& ids) {
  auto take = [&](PyObject* h) {
    if (!is_handle(h) || as_handle(h)->mdl_ != mdl || as_handle(h)->index_ < 0) return;
    const int index = as_handle(h)->index_;
    if (PyObject_TypeCheck(h, &VarType)) {
      ids.vars.push_back(index);
    } else if (PyObject_TypeCheck(h, &ConstrType) || PyObject_TypeCheck(h, &PsdConstrType)) {
      ids.constrs.push_back(index);
    } else if (PyObject_TypeCheck(h, &SOSType)) {
      ids.sos.push_back(index);
    } else if (PyObject_TypeCheck(h, &GenConstrType)) {
      ids.gen_constrs.push_back(index);
    }
  };
  if (!PyObject_TypeCheck(made, &MVarType) && !PyObject_TypeCheck(made, &MConstrType))
    return take(made);
  const HeldArray held = held_array(made);
  PyArrayObject* array = held.get();
  if (PyArray_TYPE(array) != NPY_OBJECT) return;
  Ref flat = Ref::check(PyArray_Ravel(array, NPY_CORDER));
  auto* cells = reinterpret_cast<PyArrayObject*>(flat.get());
  for (npy_intp i = 0; i < PyArray_SIZE(cells); ++i)
    if (PyObject* cell = *static_cast<PyObject**>(PyArray_GETPTR1(cells, i))) take(cell);
}

// Whether the sorted, distinct `ids` are the last handles of `list`.
bool is_tail(PyObject* list, const std::vector<int>& ids) {
  const Py_ssize_t size = PyList_GET_SIZE(list);
  const Py_ssize_t start = size - Py_ssize_t(ids.size());
  if (start < 0) return false;
  for (size_t k = 0; k < ids.size(); ++k) {
    const Py_ssize_t at = start + Py_ssize_t(k);
    if (ids[k] != at || as_handle(PyList_GET_ITEM(list, at))->index_ != ids[k]) return false;
  }
  return true;
}

// Deletes an adder's objects of one kind. At the tail of their lists they
// are marked removed and cut from the lists themselves; anywhere else they
// are removed and the survivors renumbered, as remove() does.
void undo_kind(PyObject* self, QVXmodel mdl, const Kind& kind, std::vector<int>& ids) {
  if (ids.empty()) return;
  sort_distinct(ids);
  psd_constr_list(self);
  ModelObject* m = as_model(self);
  bool tail = true;
  for (int k = 0; k < 2 && kind.lists[k]; ++k) {
    require_handle_list(m->*kind.lists[k], kind.types[k]);
    tail = tail && is_tail(m->*kind.lists[k], ids);
  }
  if (!tail) return remove_kind(self, mdl, kind, ids);
  check_status(kind.remove(mdl, static_cast<int>(ids.size()), ids.data()));
  for (int k = 0; k < 2 && kind.lists[k]; ++k) {
    PyObject* list = m->*kind.lists[k];
    const Py_ssize_t start = PyList_GET_SIZE(list) - Py_ssize_t(ids.size());
    for (Py_ssize_t i = start; i < PyList_GET_SIZE(list); ++i) {
      int& index = as_handle(PyList_GET_ITEM(list, i))->index_;
      index = -1 - index;
    }
    check(PyList_SetSlice(list, start, PyList_GET_SIZE(list), nullptr));
  }
}

PyObject* remove(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* items;
    parse_arguments({"remove", {"items"}, 1}, args, nargs, kw, &items);
    QVXmodel mdl = live_model(self);
    RemovalIds ids;
    collect(mdl, items, ids);
    for (std::vector<int>* kind : {&ids.vars, &ids.constrs, &ids.sos, &ids.gen_constrs})
      sort_distinct(*kind);
    // Kind by kind: a failing kind leaves those before it removed and those
    // after it untouched.
    remove_kind(self, mdl, kVars, ids.vars);
    remove_kind(self, mdl, kConstrs, ids.constrs);
    remove_kind(self, mdl, kSos, ids.sos);
    remove_kind(self, mdl, kGenConstrs, ids.gen_constrs);
    return new_none();
  });
}

// The library's objects of a kind beyond its first list and beyond `start`:
// made by a library call whose handle was never made. Deleted; no handle
// names them.
void delete_unnamed(PyObject* self, QVXmodel mdl, const Kind& kind, Py_ssize_t start) {
  int count = 0;
  check_status(QVXgetintattr(mdl, kind.count, &count));
  PyObject* list = as_model(self)->*kind.lists[0];
  const Py_ssize_t first = std::max(start, PyList_Check(list) ? PyList_GET_SIZE(list) : start);
  std::vector<int> ids;
  for (Py_ssize_t index = first; index < count; ++index) ids.push_back(int(index));
  if (!ids.empty()) check_status(kind.remove(mdl, int(ids.size()), ids.data()));
}

}  // namespace

AddedObjects::AddedObjects(PyObject* model) : model_(model) {
  for (int k = 0; k < 4; ++k) {
    PyObject* list = as_model(model)->*kUndoOrder[k]->lists[0];
    start_[k] = PyList_Check(list) ? PyList_GET_SIZE(list) : 0;
    if (list) lists_[k] = Ref::borrow(list);
  }
}

void AddedObjects::drop_older(int k, std::vector<int>& ids) const {
  PyObject* now = as_model(model_)->*kUndoOrder[k]->lists[0];
  PyObject* then = lists_[k].get();
  // The same list: nothing was removed, and appends come after the old
  // handles.
  if (now == then) {
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](int id) { return id < start_[k]; }),
              ids.end());
    return;
  }
  // A removal renumbered the handles: the old ones are known by identity.
  std::unordered_set<PyObject*> older;
  if (then && PyList_Check(then))
    for (Py_ssize_t i = 0; i < start_[k] && i < PyList_GET_SIZE(then); ++i)
      older.insert(PyList_GET_ITEM(then, i));
  const Py_ssize_t size = PyList_Check(now) ? PyList_GET_SIZE(now) : 0;
  ids.erase(std::remove_if(ids.begin(), ids.end(),
                           [&](int id) { return id < size && older.count(PyList_GET_ITEM(now, id)); }),
            ids.end());
}

void AddedObjects::record(PyObject* made) {
  if (first_count_ < 2) {
    first_made_[first_count_++] = Ref::borrow(made);
  } else {
    made_.push_back(Ref::borrow(made));
  }
}

void AddedObjects::undo() {
  QVXmodel mdl = as_model(model_)->mdl_;
  if (!mdl) return;
  RemovalIds ids;
  for (int k = 0; k < first_count_; ++k) collect_made(mdl, first_made_[k].get(), ids);
  for (const Ref& made : made_) collect_made(mdl, made.get(), ids);
  PyObject* rows = as_model(model_)->constrlist_;
  if (rows_at_tail_ && PyList_Check(rows))
    for (Py_ssize_t i = start_[2]; i < PyList_GET_SIZE(rows); ++i)
      collect_made(mdl, PyList_GET_ITEM(rows, i), ids);
  std::vector<int>* const recorded[] = {&ids.gen_constrs, &ids.sos, &ids.constrs, &ids.vars};
  // Only what this call made: a subclass's addVar or addConstr may hand
  // back an object the model had before (a cache by name), which stays.
  for (int k = 0; k < 4; ++k) drop_older(k, *recorded[k]);
  for (int k = 0; k < 4; ++k) {
    try {  // each kind on its own: one that cannot be undone keeps no other
      undo_kind(model_, mdl, *kUndoOrder[k], *recorded[k]);
      delete_unnamed(model_, mdl, *kUndoOrder[k], start_[k]);
    } catch (const PyError&) {
      PyErr_Clear();
    }
  }
}

AddedObjects::~AddedObjects() {
  if (kept_ || !may_touch_python()) return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  try {
    undo();
  } catch (const PyError&) {
    PyErr_Clear();
  }
  for (Ref& made : first_made_) made = Ref();
  made_.clear();
  PyErr_Restore(type, value, traceback);
}

MemberDef remove_member() {
  return {{"remove", remove,
           "\nSIGNATURE:\n    remove(items)\n\nPURPOSE:\n    Remove variables, constraints, SOS"
           " constraints and general constraints from the model.\n\nARGUMENTS:\n    items: a Var,"
           " Constr, SOS or GenConstr, a one-dimensional MVar or MConstr, or a list, tuple, dict"
           " (its values) or other iterable of them, nested to any depth.\n\nEXAMPLE:\n"
           "    m.remove(x)\n    m.remove([c0, c1])\n    m.remove(m.getVars())\n\nNOTE:\n"
           "    The remaining objects are renumbered: every handle shows its new index, and a"
           " removed one reads -1 minus its old index. Objects already removed are skipped.\n"}};
}

}  // namespace zdd
