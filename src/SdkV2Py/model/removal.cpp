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
#include <vector>

#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"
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
    Py_LeaveRecursiveCall();
    throw;
  }
  Py_LeaveRecursiveCall();
}

void sort_distinct(std::vector<int>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// One kind of object: its library call, its list or lists (a row has both a
// Constr and a PsdConstr) and their handle classes.
struct Kind {
  int (*remove)(QVXmodel, int, const int*);
  PyObject* ModelObject::*lists[2];
  PyTypeObject* types[2];
};

const Kind kVars{QVXdelvars, {&ModelObject::varlist_, nullptr}, {&VarType, nullptr}};
const Kind kConstrs{QVXdelconstrs,
                    {&ModelObject::constrlist_, &ModelObject::psdconstrlist_},
                    {&ConstrType, &PsdConstrType}};
const Kind kSos{QVXdelsos, {&ModelObject::soslist_, nullptr}, {&SOSType, nullptr}};
const Kind kGenConstrs{
    QVXdelgenconstrs, {&ModelObject::genconstrlist_, nullptr}, {&GenConstrType, nullptr}};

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
  ModelObject* m = as_model(self);
  for (int k = 0; k < 2 && kind.lists[k]; ++k)
    require_handle_list(m->*kind.lists[k], kind.types[k]);
  check_status(kind.remove(mdl, static_cast<int>(ids.size()), ids.data()));
  for (int k = 0; k < 2 && kind.lists[k]; ++k) {
    Ref fresh = remove_and_renumber(m->*kind.lists[k], ids);
    Py_SETREF(m->*kind.lists[k], fresh.release());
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

}  // namespace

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
