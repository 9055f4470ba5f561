// tupledict: a dict whose keys are queried like the rows of a tuplelist, with
// select, sum and prod over key patterns; and the module function multidict.
//
// The keys are queried through a tuplelist of them (keys_), made at the first
// query and dropped by every change made through the tupledict's own
// operations. Changes made through dict's methods called directly bypass it.
#include "containers/containers.hpp"

#include <algorithm>
#include <iterator>

#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "expressions/expressions.hpp"
#include "foundation/module_state.hpp"
#include "objects/objects.hpp"
#include "operators/operand.hpp"

namespace zdd {

const char* const kTupledictInitDoc =
    "\nSIGNATURE:\n    __init__(*args, **kwargs)\n\n"
    "PURPOSE:\n    Construct a tupledict, filled as a dict is filled.\n\n"
    "ARGUMENTS:\n    *args, **kwargs: as for dict.\n\n"
    "EXAMPLE:\n    d = tupledict({(1, 'a'): 5, (2, 'a'): 6})\n    d.select('*', 'a')\n\n"
    "NOTE:\n    The keys are scalars or tuples of one length; patterns over them select the"
    " values.\n";

namespace {

tupledictObject* as_tupledict(PyObject* o) { return reinterpret_cast<tupledictObject*>(o); }

void drop_keys(PyObject* self) {
  Py_INCREF(Py_None);
  Py_XSETREF(as_tupledict(self)->keys_, Py_None);
}

// _select: the keys matching `query`, as a tuplelist in dictionary order.
Ref select_keys(PyObject* self, PyObject* query) {
  tupledictObject* d = as_tupledict(self);
  if (d->keys_ == Py_None) {
    Ref keys = Ref::check(PyDict_Keys(self));
    Ref tl = new_tuplelist(keys.get());
    Py_XSETREF(d->keys_, tl.release());
  }
  Ref keys = Ref::borrow(d->keys_);
  return tuplelist_select(keys.get(), query);
}

void no_keywords(const char* function, PyObject* kwnames) {
  if (kwnames && PyTuple_GET_SIZE(kwnames) > 0)
    raise_format(PyExc_TypeError, "%s() takes no keyword arguments", function);
}

// The stored value of a key that a query found.
Ref value_of(PyObject* self, PyObject* key) {
  PyObject* value = PyDict_GetItemWithError(self, key);
  if (!value) {
    if (!PyErr_Occurred()) PyErr_SetObject(PyExc_KeyError, key);
    throw PyError{};
  }
  return Ref::borrow(value);
}

// quicksum(terms): every term added into one QuadExpr; its linear part alone
// when no quadratic term arrived. Exact LinExprs, Vars and numbers are added
// through the typed functions (what LinExpr(t) followed by add gives), so a
// long sum makes no expression per term.
Ref quicksum(PyObject* terms) {
  Ref sum = new_quad_expr();
  PyObject* linear = quad_lin(sum.get());
  Ref iterator = Ref::check(PyObject_GetIter(terms));
  while (Ref term = Ref::steal(PyIter_Next(iterator.get()))) {
    PyObject* t = term.get();
    if (Py_IS_TYPE(t, &LinExprType)) {
      lin_add_expr(linear, t, 1.0);
    } else if (Py_IS_TYPE(t, &VarType)) {
      lin_add_term(linear, t, 1.0);
    } else if (PyFloat_CheckExact(t) || PyLong_CheckExact(t)) {
      lin_add_constant(linear, number_value(t));
    } else if (is_quad_expr(t)) {
      quad_add_expr(sum.get(), t, 1.0);
    } else {
      Ref converted =
          Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&LinExprType), t));
      lin_add_expr(linear, converted.get(), 1.0);
    }
  }
  if (PyErr_Occurred()) throw PyError{};
  if (as_quad_expr(sum.get())->coeffs_.size() > 0) return sum;
  return Ref::borrow(linear);
}

// --- Slots

PyObject* tupledict_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* self = PyDict_Type.tp_new(type, args, kwargs);
  if (self) as_tupledict(self)->keys_ = Py_NewRef(Py_None);
  return self;
}

int tupledict_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  const int result = PyDict_Type.tp_init(self, args, kwargs);
  drop_keys(self);
  return result;
}

int tupledict_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(as_tupledict(self)->keys_);
  return PyDict_Type.tp_traverse(self, visit, arg);
}

int tupledict_clear(PyObject* self) {
  drop_keys(self);
  return PyDict_Type.tp_clear(self);
}

void tupledict_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  Py_CLEAR(as_tupledict(self)->keys_);
  PyDict_Type.tp_dealloc(self);
}

int tupledict_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
  drop_keys(self);
  return PyDict_Type.tp_as_mapping->mp_ass_subscript(self, key, value);
}

PyObject* tupledict_inplace_or(PyObject* self, PyObject* other) {
  drop_keys(self);
  return PyDict_Type.tp_as_number->nb_inplace_or(self, other);
}

PyMappingMethods mapping_methods;
PyNumberMethods number_methods;

// --- Methods

PyObject* select(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    no_keywords("select", kw);
    Ref keys = select_keys(self, query_tuple(args, nargs).get());
    const Py_ssize_t n = PyList_GET_SIZE(keys.get());
    Ref values = Ref::check(PyList_New(n));
    for (Py_ssize_t i = 0; i < n; ++i)
      PyList_SET_ITEM(values.get(), i, value_of(self, PyList_GET_ITEM(keys.get(), i)).release());
    return values.release();
  });
}

PyObject* sum(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    no_keywords("sum", kw);
    Ref method = Ref::check(PyObject_GetAttr(self, ZDD_NAME("select")));
    Ref values = Ref::check(PyObject_Vectorcall(method.get(), args, size_t(nargs), nullptr));
    return quicksum(values.get()).release();
  });
}

// The term c * v, the coefficient always on the left.
void append_product(PyObject* terms, PyObject* coefficient, PyObject* value) {
  Ref product = Ref::check(PyNumber_Multiply(coefficient, value));
  check(PyList_Append(terms, product.get()));
}

PyObject* prod(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    // prod(coeffs, *query): coeffs positional or by keyword, the pattern positional.
    PyObject* coeffs = nargs > 0 ? args[0] : nullptr;
    const Py_ssize_t first = nargs > 0 ? 1 : 0;  // where the pattern starts
    const Py_ssize_t nkw = kw ? PyTuple_GET_SIZE(kw) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kw, k);
      if (PyUnicode_CompareWithASCIIString(key, "coeffs") != 0)
        raise_format(PyExc_TypeError, "prod() got an unexpected keyword argument '%S'", key);
      if (coeffs) raise(PyExc_TypeError, "prod() got multiple values for argument 'coeffs'");
      coeffs = args[nargs + k];
    }
    if (!coeffs) raise(PyExc_TypeError, "prod() takes at least 1 positional argument (0 given)");
    if (!PyDict_Check(coeffs)) raise(PyExc_TypeError, "expect a dict for argument `coeffs`");
    Ref terms = Ref::check(PyList_New(0));
    if (nargs > first) {
      Ref keys = select_keys(self, query_tuple(args + first, nargs - first).get());
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys.get()); ++i) {
        Ref key = Ref::borrow(PyList_GET_ITEM(keys.get(), i));
        Ref c = Ref::check(PyObject_CallMethodOneArg(coeffs, ZDD_NAME("get"), key.get()));
        if (c.get() != Py_None) append_product(terms.get(), c.get(), value_of(self, key.get()).get());
      }
    } else {
      Ref items = Ref::check(PyObject_CallMethodNoArgs(coeffs, ZDD_NAME("items")));
      Ref iterator = Ref::check(PyObject_GetIter(items.get()));
      while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        PyObject *key, *c;
        if (!PyArg_ParseTuple(item.get(), "OO", &key, &c)) throw PyError{};
        PyObject* value = PyDict_GetItemWithError(self, key);
        if (!value && PyErr_Occurred()) throw PyError{};
        if (value && value != Py_None) append_product(terms.get(), c, Ref::borrow(value).get());
      }
      if (PyErr_Occurred()) throw PyError{};
    }
    return quicksum(terms.get()).release();
  });
}

PyObject* clean(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clean", nargs, kw);
    drop_keys(self);
    return new_none();
  });
}

PyObject* dict_method(const char* name, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  return call_base_method(&PyDict_Type, name, self, args, nargs, kwnames);
}

PyObject* clear(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clear", nargs, kw);
    drop_keys(self);
    PyDict_Clear(self);
    return new_none();
  });
}

PyObject* pop(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* key;
    parse_arguments({"pop", {"key"}, 1}, args, nargs, kw, &key);
    drop_keys(self);
    return dict_method("pop", self, &key, 1, nullptr);
  });
}

PyObject* popitem(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("popitem", nargs, kw);
    drop_keys(self);
    return dict_method("popitem", self, nullptr, 0, nullptr);
  });
}

PyObject* update(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    drop_keys(self);
    return dict_method("update", self, args, nargs, kw);
  });
}

PyObject* setdefault(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"setdefault", {"key", "default"}, 1}, args, nargs, kw, values);
    drop_keys(self);
    PyObject* stored = PyDict_SetDefault(self, values[0], values[1] ? values[1] : Py_None);
    return Py_NewRef(checked(stored));
  });
}

PyObject* none_default() { return Py_NewRef(state.none_defaults); }

const MemberDef kMembers[] = {
    metaclass_member<&tupledictType>(),
    {{"select", select,
      "\nSIGNATURE:\n    select(*query)\n\nPURPOSE:\n    Get the values whose keys match a"
      " pattern.\n\nARGUMENTS:\n    *query: one component per key position: a value, '*' for"
      " any value, or a list or tuple of alternative values.\n\nEXAMPLE:\n"
      "    d = tupledict({(1, 2): 'a', (1, 3): 'b', (2, 3): 'c'})\n    d.select(1, '*')\n\n"
      "NOTE:\n    The values come in the order of the keys; no pattern gives every value.\n"}},
    {{"sum", sum,
      "\nSIGNATURE:\n    sum(*query)\n\nPURPOSE:\n    Sum the values whose keys match a pattern"
      " into one expression.\n\nARGUMENTS:\n    *query: the key pattern, as for select.\n\n"
      "EXAMPLE:\n    x = model.addVars(2, 3)\n    row0 = x.sum(0, '*')\n"}},
    {{"prod", prod,
      "\nSIGNATURE:\n    prod(coeffs, *query)\n\nPURPOSE:\n    Sum the values times their"
      " coefficients into one expression.\n\nARGUMENTS:\n    coeffs: a dict from keys to"
      " coefficients.\n    *query: the key pattern, as for select; without one, the keys of"
      " coeffs are taken.\n\nEXAMPLE:\n    cost = {(0, 0): 2.0, (0, 1): 3.0}\n"
      "    expr = x.prod(cost)\n    expr = x.prod(cost, 0, '*')\n\nNOTE:\n    Keys that either"
      " side lacks, or maps to None, are skipped.\n"}},
    {{"clean", clean,
      "\nSIGNATURE:\n    clean()\n\nPURPOSE:\n    Clear the index of the keys to release"
      " memory.\n\nARGUMENTS:\n    None.\n\nNOTE:\n    The index is rebuilt at the next query.\n"}},
    {{"clear", clear, nullptr}},
    {{"pop", pop, nullptr}},
    {{"popitem", popitem, nullptr}},
    {{"update", update, nullptr}},
    {{"setdefault", setdefault, nullptr}, Decoration::kNone, nullptr, none_default},
};

PyMethodDef kMethods[] = {
    metaclass_method<&tupledictType>(),
    {nullptr, nullptr, 0, nullptr},
};

// --- multidict

PyObject* multidict(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* d;
    parse_arguments({"multidict", {"d"}, 1}, args, nargs, kw, &d);
    require_type(d, &PyDict_Type, "d", true, true);
    Ref keys = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tuplelistType)));
    Ref first = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tupledictType)));
    Ref result = Ref::check(Py_BuildValue("[OO]", keys.get(), first.get()));
    // The shortest sequence value decides how many tupledicts there are; a
    // value that is no sequence makes one tupledict of the values themselves.
    Py_ssize_t shortest = 2000000000;
    bool scalar = false;
    bool empty = true;
    {
      Ref items = Ref::check(PyObject_CallMethodNoArgs(d, ZDD_NAME("items")));
      Ref iterator = Ref::check(PyObject_GetIter(items.get()));
      while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        empty = false;
        PyObject* key = PyTuple_GET_ITEM(item.get(), 0);
        PyObject* value = PyTuple_GET_ITEM(item.get(), 1);
        tuplelist_append(keys.get(), key);
        if (PyList_Check(value) || PyTuple_Check(value))
          shortest = std::min(shortest, Py_SIZE(value));
        else
          scalar = true;
      }
      if (PyErr_Occurred()) throw PyError{};
    }
    if (empty) return result.release();
    if (!scalar)
      for (Py_ssize_t i = 1; i < shortest; ++i) {
        Ref more = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tupledictType)));
        check(PyList_Append(result.get(), more.get()));
      }
    Ref items = Ref::check(PyObject_CallMethodNoArgs(d, ZDD_NAME("items")));
    Ref iterator = Ref::check(PyObject_GetIter(items.get()));
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
      PyObject* key = PyTuple_GET_ITEM(item.get(), 0);
      PyObject* value = PyTuple_GET_ITEM(item.get(), 1);
      if (scalar) {
        check(PyObject_SetItem(PyList_GET_ITEM(result.get(), 1), key, value));
        continue;
      }
      for (Py_ssize_t i = 1; i < PyList_GET_SIZE(result.get()); ++i) {
        Ref element = Ref::check(PySequence_GetItem(value, i - 1));
        check(PyObject_SetItem(PyList_GET_ITEM(result.get(), i), key, element.get()));
      }
    }
    if (PyErr_Occurred()) throw PyError{};
    return result.release();
  });
}

PyObject* quicksum_function(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kw) {
  return entry([&] {
    PyObject* li;
    parse_arguments({"quicksum", {"li"}, 1}, args, nargs, kw, &li);
    return quicksum(li).release();
  });
}

}  // namespace

const FunctionDef kQuicksumDef{
    "quicksum", quicksum_function,
    "\nSIGNATURE:\n    quicksum(li)\n\nPURPOSE:\n    Sum terms into one expression, faster"
    " than the built-in sum.\n\nARGUMENTS:\n    li: an iterable of numbers, Var, LinExpr or"
    " QuadExpr (a generator too).\n\nEXAMPLE:\n    expr = quicksum(cost[i] * x[i] for i in"
    " range(n))\n    expr = quicksum([x, 2 * y, x * y])\n\nNOTE:\n    The result is a LinExpr,"
    " or a QuadExpr when a quadratic term was summed.\n"};

const FunctionDef kMultidictDef{
    "multidict", multidict,
    "\nSIGNATURE:\n    multidict(d)\n\nPURPOSE:\n    Split a dict of value lists into its keys"
    " and one tupledict per value position.\n\nARGUMENTS:\n    d: a dict whose values are lists"
    " or tuples of the same length (or single values).\n\nEXAMPLE:\n"
    "    keys, cost, size = multidict({'a': [1, 2], 'b': [3, 4]})\n\nNOTE:\n    The result is a"
    " list: a tuplelist of the keys, then the tupledicts.\n"};

PyTypeObject tupledictType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_tupledict_type() {
  declare_class(tupledictType, {"derozozad.tupledict", sizeof(tupledictObject), &PyDict_Type,
                                kMethods, nullptr, nullptr});
  PyTypeObject& t = tupledictType;
  t.tp_flags |= Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DICT_SUBCLASS;
  t.tp_new = tupledict_new;
  t.tp_init = tupledict_init;
  t.tp_traverse = tupledict_traverse;
  t.tp_clear = tupledict_clear;
  t.tp_dealloc = tupledict_dealloc;
  mapping_methods = *PyDict_Type.tp_as_mapping;
  mapping_methods.mp_ass_subscript = tupledict_ass_subscript;
  t.tp_as_mapping = &mapping_methods;
  number_methods = *PyDict_Type.tp_as_number;
  number_methods.nb_inplace_or = tupledict_inplace_or;
  t.tp_as_number = &number_methods;
}

void install_tupledict_members() {
  install_members(&tupledictType, "tupledict", kMembers, std::size(kMembers));
}

}  // namespace zdd
